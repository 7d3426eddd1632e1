/*
 * Picks the protocol client from the server choice, then runs the clock's synchronisation over
 * whichever one was made.
 */
#include "app/run_client.h"

#include "app/version.h"
#include "net/errors.h"

RunClient MakeRunClient(TComponent* owner, const RunSystem& system) {
  const ServerChoice& server = system.server.choice;
  RunClient client;
  if (server.protocol == ServerChoice::kTimeProtocol) {
    client.time = new TIdTime(owner, system.net);
    client.time->Host = server.mistake.empty() ? server.host : system.server.argument;
    client.time->Port = server.port;
    // ntp stays null here, and SyncWith tells the two protocols apart by that.
    return client;
  }
  client.ntp = new TSntpClient(owner, system.Ntp());
  client.ntp->Host = server.host;
  client.ntp->Port = server.port;
  if (server.protocol == ServerChoice::kNts) {
    // Without a platform NTS the client still gets a function; the error comes when it is called,
    // not while the client is made.
    client.ntp->Nts = system.nts ? system.nts : []() -> NtsSystem {
      throw EIdException("this program has no NTS");
    };
    client.ntp->BuildDate = CHRONAVO_SOURCE_DATE;
  }
  return client;
}

SyncOutcome SyncWith(const RunClient& client, const RunSystem& system, ClockAction action) {
  return client.ntp != nullptr ? SyncClock(*client.ntp, system.clock, system.formats, action)
                               : SyncClock(*client.time, system.clock, system.formats, action);
}
