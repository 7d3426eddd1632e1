// The key exchange's records: the request as bytes, and the answers a server may give.

#include <gtest/gtest.h>

#include <string>

#include "nts/ke_records.h"

namespace {

Bytes RecordOf(std::uint16_t type, const Bytes& body) {
  Bytes record = {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                  static_cast<std::uint8_t>(body.size() >> 8),
                  static_cast<std::uint8_t>(body.size())};
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

Bytes Joined(std::initializer_list<Bytes> records) {
  Bytes joined;
  for (const Bytes& record : records) joined.insert(joined.end(), record.begin(), record.end());
  return joined;
}

const Bytes kProtocol = RecordOf(0x8001, {0, 0});
const Bytes kAead = RecordOf(0x8004, {0, 15});
const Bytes kCookie = RecordOf(0x0005, {1, 2, 3, 4, 5});
const Bytes kEnd = RecordOf(0x8000, {});

TEST(NtsKeRecords, TheRequestAsksForNtpv4WithAesSivCritically) {
  EXPECT_EQ(NtsKeRequest(),
            Bytes({0x80, 0x01, 0, 2, 0, 0, 0x80, 0x04, 0, 2, 0, 15, 0x80, 0, 0, 0}));
  EXPECT_EQ(NtsExporterContext(false), Bytes({0, 0, 0, 15, 0}));
  EXPECT_EQ(NtsExporterContext(true), Bytes({0, 0, 0, 15, 1}));
}

TEST(NtsKeRecords, AnAnswerIsReadWholeOrByteByByte) {
  const Bytes answer =
      Joined({kProtocol, kAead, RecordOf(0x4321, {9, 9}), kCookie, RecordOf(0x0005, {7, 7}),
              RecordOf(0x8006, {'n', 't', 'p', '.', 'x'}), RecordOf(0x8007, {0x01, 0x7B}), kEnd});
  for (const bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
    NtsKeReader reader;
    if (byteByByte) {
      for (std::size_t i = 0; i + 1 < answer.size(); ++i) {
        ASSERT_EQ(reader.Take(&answer[i], 1), NtsKeReader::State::kMore) << i;
      }
      EXPECT_EQ(reader.Take(&answer.back(), 1), NtsKeReader::State::kDone);
    } else {
      EXPECT_EQ(reader.Take(answer.data(), answer.size()), NtsKeReader::State::kDone);
    }
    EXPECT_EQ(reader.Closed(), NtsKeReader::State::kDone);
    EXPECT_EQ(reader.answer().cookies, std::vector<Bytes>({{1, 2, 3, 4, 5}, {7, 7}}));
    EXPECT_EQ(reader.answer().server, "ntp.x");
    EXPECT_EQ(reader.answer().port, 379);
  }
}

TEST(NtsKeRecords, WithoutServerAndPortTheAnswerNamesNeither) {
  NtsKeReader reader;
  const Bytes answer = Joined({kProtocol, kAead, kCookie, kEnd});
  EXPECT_EQ(reader.Take(answer.data(), answer.size()), NtsKeReader::State::kDone);
  EXPECT_FALSE(reader.answer().server);
  EXPECT_FALSE(reader.answer().port);
}

struct Refusal {
  const char* name;
  Bytes answer;
  bool closedAfter;
  const char* why;
};

TEST(NtsKeRecords, EveryAnswerThatCannotBeUsedFailsWithItsReason) {
  const Refusal refusals[] = {
      {"error", Joined({RecordOf(0x8002, {0, 1}), kEnd}), false,
       "the server reported an error (Bad Request)"},
      {"error of an unknown code", Joined({RecordOf(0x8002, {0, 9})}), false,
       "the server reported an error (code 9)"},
      {"warning", Joined({kProtocol, kAead, RecordOf(0x8003, {0, 1}), kCookie, kEnd}), false,
       "the server sent warning 1"},
      {"no cookie", Joined({kProtocol, kAead, kEnd}), false, "the server sent no cookie"},
      {"no protocol it speaks", Joined({RecordOf(0x8001, {}), kAead, kCookie, kEnd}), false,
       "the server offered no protocol that this program speaks"},
      {"another protocol", Joined({RecordOf(0x8001, {0x80, 0}), kAead, kCookie, kEnd}), false,
       "the server offered no protocol that this program speaks"},
      {"no protocol record", Joined({kAead, kCookie, kEnd}), false, "the server named no protocol"},
      {"two protocol records", Joined({kProtocol, kProtocol, kAead, kCookie, kEnd}), false,
       "the server's protocol record is malformed"},
      {"another algorithm", Joined({kProtocol, RecordOf(0x8004, {0, 17}), kCookie, kEnd}), false,
       "the server chose an algorithm that was not offered"},
      {"no algorithm record", Joined({kProtocol, kCookie, kEnd}), false,
       "the server named no algorithm"},
      {"unknown critical record", Joined({kProtocol, kAead, RecordOf(0xC321, {}), kCookie, kEnd}),
       false, "the server sent a critical record of unknown type 17185"},
      {"malformed port", Joined({kProtocol, kAead, kCookie, RecordOf(0x8007, {1}), kEnd}), false,
       "the server's port record is malformed"},
      {"server with a blank",
       Joined({kProtocol, kAead, kCookie, RecordOf(0x8006, {'a', ' '}), kEnd}), false,
       "the server's server record is not a name"},
      {"more after the end", Joined({kProtocol, kAead, kCookie, kEnd, kCookie}), false,
       "the server sent more after its end"},
      {"closed before the end", Joined({kProtocol, kAead, kCookie}), true,
       "the server closed the connection before its answer's end"},
      {"closed within a record",
       Joined({kProtocol, kAead, Bytes(kCookie.begin(), kCookie.end() - 1)}), true,
       "the server closed the connection before its answer's end"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    NtsKeReader reader;
    NtsKeReader::State state = reader.Take(refusal.answer.data(), refusal.answer.size());
    if (refusal.closedAfter) {
      EXPECT_EQ(state, NtsKeReader::State::kMore);
      state = reader.Closed();
    }
    EXPECT_EQ(state, NtsKeReader::State::kFailed);
    EXPECT_EQ(reader.why(), refusal.why);
  }
}

}  // namespace
