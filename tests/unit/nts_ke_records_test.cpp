// The key exchange's records: the request as bytes, and the answers a server may give.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "nts/ke_records.h"

namespace {

// The length counts the body alone, without the four header bytes and without padding, unlike an
// NTP extension field's. It has 16 bits, so a body must stay below 65536 bytes.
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

// The top bit of a type marks the record as critical: 0x8001 is type 1 with that bit set. Protocol
// 0 is NTPv4.
const Bytes kProtocol = RecordOf(0x8001, {0, 0});
// Algorithm 15 is AEAD_AES_SIV_CMAC_256, the one the request offers.
const Bytes kAead = RecordOf(0x8004, {0, 15});
// Without the critical bit, as 0x0005 shows. The record takes 4 + 5 = 9 bytes.
const Bytes kCookie = RecordOf(0x0005, {1, 2, 3, 4, 5});
const Bytes kEnd = RecordOf(0x8000, {});

TEST(NtsKeRecords, TheRequestAsksForNtpv4WithAesSivCritically) {
  // Three records: protocol 0, algorithm 15 and an empty end, each with the critical bit set.
  EXPECT_EQ(NtsKeRequest(),
            Bytes({0x80, 0x01, 0, 2, 0, 0, 0x80, 0x04, 0, 2, 0, 15, 0x80, 0, 0, 0}));
  // The context is protocol 0, algorithm 15 and a last byte for the direction. That byte alone
  // tells the two contexts apart, and so gives each direction its own key.
  EXPECT_EQ(NtsExporterContext(false), Bytes({0, 0, 0, 15, 0}));
  EXPECT_EQ(NtsExporterContext(true), Bytes({0, 0, 0, 15, 1}));
}

TEST(NtsKeRecords, AnAnswerIsReadWholeOrByteByByte) {
  // Type 0x4321 is unknown but not critical, so it must be skipped without a trace. The port is
  // high byte first: 0x01 0x7B is 256 + 123 = 379.
  const Bytes answer =
      Joined({kProtocol, kAead, RecordOf(0x4321, {9, 9}), kCookie, RecordOf(0x0005, {7, 7}),
              RecordOf(0x8006, {'n', 't', 'p', '.', 'x'}), RecordOf(0x8007, {0x01, 0x7B}), kEnd});
  for (const bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
    NtsKeReader reader;
    if (byteByByte) {
      // Stops one byte short of the end, so each earlier byte must leave the reader waiting and
      // only the last one completes the answer.
      for (std::size_t i = 0; i + 1 < answer.size(); ++i) {
        ASSERT_EQ(reader.Take(&answer[i], 1), NtsKeReader::State::kMore) << i;
      }
      EXPECT_EQ(reader.Take(&answer.back(), 1), NtsKeReader::State::kDone);
    } else {
      EXPECT_EQ(reader.Take(answer.data(), answer.size()), NtsKeReader::State::kDone);
    }
    // A connection closed after the end record is no failure: the finished state stays.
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
  // Both are optional, and absence is distinct from an empty name or port 0.
  EXPECT_FALSE(reader.answer().server);
  EXPECT_FALSE(reader.answer().port);
}

struct Refusal {
  const char* name;
  Bytes answer;
  // True where the bytes alone are no error, only incomplete, and the failure comes from closing
  // the connection.
  bool closedAfter;
  const char* why;
};

TEST(NtsKeRecords, EveryAnswerThatCannotBeUsedFailsWithItsReason) {
  // An error record fails the answer with its own reason, even with no protocol, algorithm or end
  // record present. An empty protocol record and a missing one give different reasons. The unknown
  // type is reported without its critical bit: 0xC321 less 0x8000 is 0x4321, or 17185. The last
  // row cuts a cookie that announces five bytes after its fourth.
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
      // Rules out a reader that fails too early: more bytes could still have completed this
      // answer.
      EXPECT_EQ(state, NtsKeReader::State::kMore);
      state = reader.Closed();
    }
    EXPECT_EQ(state, NtsKeReader::State::kFailed);
    EXPECT_EQ(reader.why(), refusal.why);
  }
}

// The answer's limits, as the strictest peer keeps them: a cookie of 256 bytes, 8 cookies and a
// message of 16384 bytes are taken; a byte or a cookie more is the server's refusal, said as soon
// as it comes: a record's header that cannot fit fails before its body is waited for.
TEST(NtsKeRecords, TheAnswersLimits) {
  const Bytes ahead = Joined({kProtocol, kAead});
  // Nine cookies of 100 bytes take 9 * 104 = 936 bytes, far below the message limit, so it is the
  // count that refuses them.
  const auto cookies = [](std::size_t count, std::size_t size) {
    Bytes all;
    for (std::size_t i = 0; i < count; ++i) {
      const Bytes cookie = RecordOf(0x0005, Bytes(size, 0x5A));
      all.insert(all.end(), cookie.begin(), cookie.end());
    }
    return all;
  };
  // Filler that brings a whole answer to size bytes: a non-critical record of the rest.
  const auto answerOf = [&](std::size_t size) {
    const Bytes start = Joined({ahead, kCookie});
    // The start takes 12 + 9 = 21 bytes, so for 16384 the filler's body is 16384 - 21 - 4 - 4 =
    // 16355. A size below 29 would wrap the unsigned subtraction.
    return Joined({start, RecordOf(0x4321, Bytes(size - start.size() - 4 - kEnd.size(), 0)), kEnd});
  };
  struct {
    const char* name;
    Bytes answer;
    const char* why;  // nullptr: taken
  } const cases[] = {
      {"a cookie of 256 bytes", Joined({ahead, cookies(1, 256), kEnd}), nullptr},
      {"a cookie of 257 bytes", Joined({ahead, cookies(1, 257), kEnd}),
       "the server sent a cookie of 257 bytes, longer than 256"},
      {"8 cookies", Joined({ahead, cookies(8, 100), kEnd}), nullptr},
      {"9 cookies", Joined({ahead, cookies(9, 100), kEnd}), "the server sent more than 8 cookies"},
      {"an answer of 16384 bytes", answerOf(16384), nullptr},
      {"an answer of 16385 bytes", answerOf(16385),
       "the server's answer is longer than 16384 bytes"},
  };
  for (const auto& c : cases) {
    // A limit must give the same verdict and reason however the bytes are split, even within a
    // record's header.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, c.answer.size()}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      NtsKeReader reader;
      NtsKeReader::State state = NtsKeReader::State::kMore;
      // Stops at the first verdict, since a refusal may come before the last piece and the state
      // checked below must be that one.
      for (std::size_t at = 0; at < c.answer.size() && state == NtsKeReader::State::kMore;
           at += piece) {
        // The last piece may be short: 16384 bytes in pieces of 1000 end with one of 384.
        state = reader.Take(c.answer.data() + at, std::min(piece, c.answer.size() - at));
      }
      if (c.why == nullptr) {
        EXPECT_EQ(state, NtsKeReader::State::kDone) << reader.why();
      } else {
        EXPECT_EQ(state, NtsKeReader::State::kFailed);
        EXPECT_EQ(reader.why(), c.why);
      }
    }
  }

  // A record that announces 60 000 bytes fails at its header, before any of them comes.
  NtsKeReader reader;
  // 0xEA60 is 60000. The type is unknown but not critical, so only the length can be the reason
  // for the failure.
  const Bytes header = {0x43, 0x21, 0xEA, 0x60};
  EXPECT_EQ(reader.Take(ahead.data(), ahead.size()), NtsKeReader::State::kMore);
  // Only the four header bytes are handed over, so the verdict can't depend on the body.
  EXPECT_EQ(reader.Take(header.data(), header.size()), NtsKeReader::State::kFailed);
  EXPECT_EQ(reader.why(), "the server's answer is longer than 16384 bytes");
}

}  // namespace
