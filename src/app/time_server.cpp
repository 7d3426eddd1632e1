/*
 * Keeps the first argument, or the default host, and what ChooseServer makes of it.
 */
#include "app/time_server.h"

#include "sync/default_host.h"

TimeServer::TimeServer() : TimeServer(std::vector<std::string>{}) {}

// choice is built from argument, so argument must stay declared first.
TimeServer::TimeServer(const std::vector<std::string>& arguments)
    : argument(arguments.empty() ? kDefaultTimeHost : arguments.front()),
      choice(ChooseServer(argument)) {}
