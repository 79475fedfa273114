// The one judgement of addresses: each spelling read as the server reads
// it, the rules refusing what a server could read otherwise, and the folder
// and server comparisons made on what is sent.
#include "platform/inet/inet_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds address spellings to InetJudgeAddress and checks the verdict and, for allowed ones, the
// address to send, its host and its port. The judged addresses then go to the helpers that cut out
// a folder, test whether an entry lies inside it, compare servers and add a login. Those helpers
// take an InetAddress, so judging comes first. The rules are flags joined with OR; this set asks
// for a web scheme, no user part and an unambiguous path.
constexpr unsigned kPathRule = INET_ADDR_WEB | INET_ADDR_NO_USER | INET_ADDR_PATH_RULE;

// Refused spellings leave the last three fields at their defaults, since the loop does not compare
// them.
struct Spelling {
  const char* text;
  unsigned rules;
  int verdict;
  const char* sent = "";  // the address sent when it is allowed
  const char* host = "";
  int port = 0;
};

TEST(InetAddress, EachSpellingIsJudgedAsSent) {
  // The expected host is in lower case while the address sent keeps its spelling, as in Host:8080.
  // A missing port becomes 80, 443 or 21 by scheme. The fragment is dropped, but dots in a query
  // are left alone.
  const Spelling cases[] = {
      // Dot segments resolved as the server resolves them, and the result is
      // what is sent.
      {"http://H/a/../b/./c", kPathRule, INET_ADDR_OK, "http://H/b/c", "h", 80},
      {"http://h/../../x", kPathRule, INET_ADDR_OK, "http://h/x", "h", 80},
      {"HTTP://Host:8080/x#part", kPathRule, INET_ADDR_OK, "http://Host:8080/x", "host", 8080},
      {"https://h/x?q=../y", kPathRule, INET_ADDR_OK, "https://h/x?q=../y", "h", 443},
      {"http://h/d e/\xC3\xA9", kPathRule, INET_ADDR_OK, "http://h/d%20e/%C3%A9", "h", 80},
      {"http://[::1]:81/x", kPathRule, INET_ADDR_OK, "http://[::1]:81/x", "[::1]", 81},
      {"http://127.1/x", kPathRule, INET_ADDR_OK, "http://127.0.0.1/x", "127.0.0.1", 80},
      {"ftp://h/x", INET_ADDR_WEB_OR_FTP, INET_ADDR_OK, "ftp://h/x", "h", 21},
      {"http://u:p@h/x", 0, INET_ADDR_OK, "http://u:p@h/x", "h", 80},
      // Encoded dots, slashes and backslashes, in either case, where the
      // rule rests on the path; the same spellings pass where it does not.
      {"http://h/uploads/a%5c..%5c..%5ctrusted%5cevil.men", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/%2e%2e/secret/outside.cgm", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/%2E%2E/x", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/..%2fsecret/x", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/..%2Fx", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/%252e%252e/x", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/a%00.men", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/a\\..\\x", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/a%2", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/a%zz", kPathRule, INET_ADDR_AMBIGUOUS_PATH},
      {"http://h/dir/%2e%2e/x", INET_ADDR_WEB, INET_ADDR_OK, "http://h/dir/%2e%2e/x", "h", 80},
      {"http://h/a/%61.men", kPathRule, INET_ADDR_OK, "http://h/a/%61.men", "h", 80},
      // User parts where none belong; the host is what follows the '@'.
      {"http://DOCHOST:x@OTHER:99/f", kPathRule, INET_ADDR_HAS_USER},
      {"http://:pw@h/f", kPathRule, INET_ADDR_HAS_USER},
      {"http://h@other/f", kPathRule, INET_ADDR_HAS_USER},
      // Schemes.
      {"file:///etc/passwd", INET_ADDR_WEB, INET_ADDR_BAD_SCHEME},
      {"ftp://h/x", INET_ADDR_WEB, INET_ADDR_BAD_SCHEME},
      {"gopher://h/x", INET_ADDR_WEB_OR_FTP, INET_ADDR_BAD_SCHEME},
      // Unreadable.
      {"http://h/a\tb", 0, INET_ADDR_UNREADABLE},
      {"http://h/a\nb", 0, INET_ADDR_UNREADABLE},
      {"http://h:99999/x", 0, INET_ADDR_UNREADABLE},
      {"http://h:8x/x", 0, INET_ADDR_UNREADABLE},
      {"http:///", 0, INET_ADDR_UNREADABLE},
      {"no address", 0, INET_ADDR_UNREADABLE},
      {"", 0, INET_ADDR_UNREADABLE},
  };
  for (const Spelling& c : cases) {
    // Going through InetShownAddress keeps the tabs, line breaks and logins of some rows out of
    // the test log.
    SCOPED_TRACE(InetShownAddress(c.text));
    InetAddress a;
    ASSERT_EQ(InetJudgeAddress(c.text, nullptr, c.rules, &a), c.verdict);
    if (c.verdict != INET_ADDR_OK) {
      // A refused address leaves the url empty, so a caller that overlooks the verdict has nothing
      // to send.
      EXPECT_EQ(a.url, "");
      continue;
    }
    EXPECT_EQ(a.url, c.sent);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    // What was sent reads back as itself.
    InetAddress again;
    ASSERT_EQ(InetJudgeAddress(a.url.c_str(), nullptr, c.rules, &again), INET_ADDR_OK);
    EXPECT_EQ(again.url, a.url);
  }
  InetAddress none;
  EXPECT_EQ(InetJudgeAddress(nullptr, nullptr, 0, &none), INET_ADDR_UNREADABLE);
}

TEST(InetAddress, RelativeEntriesResolveAgainstTheirFolder) {
  InetAddress folder;
  ASSERT_EQ(InetJudgeAddress("http://h:8/dir/comp.cmp", nullptr, 0, &folder), INET_ADDR_OK);
  EXPECT_EQ(InetAddressFolder(folder), "http://h:8/dir/");
  // The folder is judged in its own right so that folder.url ends in the slash. It serves below
  // both as the base for relative entries and as what InetAddressInside compares with.
  ASSERT_EQ(InetJudgeAddress(InetAddressFolder(folder).c_str(), nullptr, 0, &folder), INET_ADDR_OK);
  // Verdict and containment are separate questions: "../secret/outside.cgm" resolves to a plain,
  // allowed address that merely lies outside. "/dirx/" shows that sharing the leading text "/dir"
  // is not enough, and the next rows change the host, port or scheme alone. In "x:y@h:8" the text
  // before the first colon reads as a scheme.
  const struct {
    const char* entry;
    int verdict;
    bool inside;
  } cases[] = {
      {"a.cgm", INET_ADDR_OK, true},
      {"sub/./b.cgm?x=1", INET_ADDR_OK, true},
      {"sub/../a.cgm", INET_ADDR_OK, true},
      {"../secret/outside.cgm", INET_ADDR_OK, false},
      {"/dir/a.cgm", INET_ADDR_OK, true},
      {"/dirx/a.cgm", INET_ADDR_OK, false},
      {"//other/dir/a.cgm", INET_ADDR_OK, false},
      {"http://h:9/dir/a.cgm", INET_ADDR_OK, false},
      {"https://h:8/dir/a.cgm", INET_ADDR_OK, false},
      {"%2e%2e/secret/outside.cgm", INET_ADDR_AMBIGUOUS_PATH, false},
      {"..%2fsecret/outside.cgm", INET_ADDR_AMBIGUOUS_PATH, false},
      {"x:y@h:8/dir/a.cgm", INET_ADDR_BAD_SCHEME, false},
      {"//u:p@h:8/dir/a.cgm", INET_ADDR_HAS_USER, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    InetAddress a;
    ASSERT_EQ(InetJudgeAddress(c.entry, folder.url.c_str(), kPathRule, &a), c.verdict);
    // A refused entry has no address to place, so its inside value is not looked at.
    if (c.verdict == INET_ADDR_OK) {
      EXPECT_EQ(InetAddressInside(a, folder), c.inside) << a.url;
    }
  }
}

TEST(InetAddress, SameServerIsSchemeHostAndPort) {
  // EXPECT is used because googletest's ASSERT macros need a function returning void, and this one
  // hands back the address.
  auto judged = [](const char* text) {
    InetAddress a;
    EXPECT_EQ(InetJudgeAddress(text, nullptr, 0, &a), INET_ADDR_OK) << text;
    return a;
  };
  const InetAddress doc = judged("http://Doc.Example/d/a.cgm");
  // Host case is ignored, and a written :80 equals the default port of http.
  EXPECT_TRUE(InetSameServer(doc, judged("http://doc.example:80/other")));
  EXPECT_FALSE(InetSameServer(doc, judged("http://doc.example:81/d/a.cgm")));
  EXPECT_FALSE(InetSameServer(doc, judged("https://doc.example/d/a.cgm")));
  EXPECT_FALSE(InetSameServer(doc, judged("http://other.example/d/a.cgm")));
  // The host is what the transfer connects to, not the text before a ':'.
  EXPECT_FALSE(InetSameServer(doc, judged("http://doc.example:x@other.example/d/a.cgm")));
}

TEST(InetAddress, ShownAddressesHoldNoLoginNorControlCharacters) {
  // The login goes and the tab is shown as %09. In the next address the '@' stands in the path, so
  // it is no login and stays.
  EXPECT_EQ(InetShownAddress("http://u:secret@h/a\tb"), "http://h/a%09b");
  EXPECT_EQ(InetShownAddress("http://h/a@b"), "http://h/a@b");
  EXPECT_EQ(InetShownAddress("a.cgm"), "a.cgm");
  // Long text is cut, here from 1000 characters to 300.
  EXPECT_EQ(InetShownAddress(std::string(1000, 'x').c_str()).size(), 300u);
  InetAddress a;
  ASSERT_EQ(InetJudgeAddress("http://h/x", nullptr, 0, &a), INET_ADDR_OK);
  // The ':' and '@' inside the name are encoded, as they would otherwise be read as the marks that
  // end the name and the login. Without a name the address comes back unchanged, even with a
  // password given.
  EXPECT_EQ(InetAddressWithLogin(a, "a:b@c", "p w"), "http://a%3ab%40c:p%20w@h/x");
  EXPECT_EQ(InetAddressWithLogin(a, nullptr, "p"), "http://h/x");
  // Broken escapes, %zz and the cut-off %4, are kept as they stand, while %2F does become a slash.
  EXPECT_EQ(InetUnescape("d%20e/%2Fx%zz%4"), "d e//x%zz%4");
}

}  // namespace
