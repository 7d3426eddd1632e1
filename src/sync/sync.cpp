#include "sync/datetime_text.h"
#include "sync/default_host.h"
#include "sync/mainform.h"
#include "sync/offset_text.h"

void TMainForm::Sync(TObject* /*Sender*/) {
  TimeClient = new TIdTime(this, system_.net);
  TimeClient->Host = system_.params.empty() ? kDefaultTimeHost : system_.params.front();

  SetTop(0);
  SetLeft(screen_.Width() - Width());

  const TDateTime newTime = TimeClient->ReadServerTime();
  if (newTime == 0.0) {
    sync_clientdiff->SetCaption("Connection Error!");
  } else {
    // The fields first, then the old reading, then the set at once: the offset is the clock's
    // error at the moment it is set, not counting the wait for the server.
    const SystemTime fields = DateTimeToSystemTime(newTime);
    const TDateTime oldTime = SystemTimeToDateTime(system_.clock.GetLocalTime());
    if (!system_.clock.SetLocalTime(fields)) {
      sync_clientdiff->SetCaption("Error while setting time!");
    } else {
      const std::string offset = OffsetText(oldTime, newTime);
      const FormatSettings& formats = system_.formats;
      sync_serverdatetime->SetCaption("new: " + DateText(newTime, formats) + " " +
                                      TimeText(newTime, formats));
      sync_olddatetime->SetCaption("old: " + DateText(oldTime, formats) + " " +
                                   TimeText(oldTime, formats));
      sync_clientdiff->SetCaption(offset);
    }
  }
  QuitTimer->SetEnabled(true);
  TimeClient->CloseConnection();
}
