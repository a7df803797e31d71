#include "daxl/core/canonical.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "daxl/core/failure.hpp"

namespace daxl {
namespace {

using namespace std::string_literals;

// The description of the ValueFailure the value raises, or a marker when it
// raises none; any other exception escapes and fails the test.
std::string failure_of(std::string_view value) {
  try {
    normalize_canonical(value);
  } catch (const ValueFailure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST(NormalizeCanonical, DocumentedCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://Records.EXAMPLE/", "records.example"},
      {"HTTP://www.Records.example:443/a/b//?q=1#f", "records.example:443/a/b?q=1#f"},
      {"records.example", "records.example"},
      {"www.records.example/x/", "records.example/x"},
      {"http://records.example/x", "records.example/x"},
      {"https://records.example/x", "records.example/x"},
      {"https://[::1]:443/x", "[::1]:443/x"},
      {"https://records.example:080/", "records.example:80"},
      {"https://records.example:/p", "records.example/p"},
      {"https://www.www.records.example", "www.records.example"},
      {"https://records.example#", "records.example"},
      {"https://records.example?", "records.example"},
      {"file:///etc/record", "/etc/record"},
      {"https:///abc", "/abc"},
      {"records.example/?u=http://x", "records.example?u=http://x"},
      {"", ""},
      {" \t\r\n\xe3\x80\x80 ", ""},  // U+3000 is white space too
      {"https://user:secret@records.example:0/x", "records.example/x"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(normalize_canonical(value), normal) << value;
}

TEST(NormalizeCanonical, DocumentedFailures) {
  EXPECT_EQ(failure_of("https://records.example:65536/"),
            "invalid port in URL 'https://records.example:65536/': 65536");
  EXPECT_EQ(failure_of("records.example:abc"), "invalid port in URL 'records.example:abc': abc");
}

TEST(NormalizeCanonical, HostIsFullyLowerCasedBeforeWwwGoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"WWW.Records.example", "records.example"},
      {"https://\xc3\x84rger.example/", "\xc3\xa4rger.example"},  // A with diaeresis
      {"https://\xe2\x84\xaa.example/", "k.example"},             // KELVIN SIGN
      {"https://\xc4\xb0.example/", "i\xcc\x87.example"},         // capital I with dot above
      {"https://wWw.\xc3\x84.example/", "\xc3\xa4.example"},
      {"https://www./x", "/x"},  // "www." was the whole host
      {"https://records.example/A/%7E/./b;p?Q=A#F", "records.example/A/%7E/./b;p?Q=A#F"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(normalize_canonical(value), normal) << value;
}

TEST(NormalizeCanonical, SplitsAtTheFirstDelimiters) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://a@b@records.example/", "records.example"},         // user information up to the last "@"
      {"https://records.example/p#f?q", "records.example/p#f?q"},  // "?" after "#" belongs to the fragment
      {"https://records.example///?q//", "records.example?q//"},
      {"https://records.example?q/x", "records.example?q/x"},
      {"https://:8443/x", ":8443/x"},  // a port without a host
      {"https://rec\tords.exam\r\nple/a\nb", "records.example/ab"},
      {"\x01\x1b https://records.example", "records.example"},  // controls from the front
      {"1x://records.example/", "1x://records.example"},        // no scheme, so no authority
      {"a+b-c.d://records.example", "records.example"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(normalize_canonical(value), normal) << value;
}

TEST(NormalizeCanonical, PortsOfAnyLengthNeverOverflow) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://records.example:65535/", "records.example:65535"},
      {"https://records.example:0/", "records.example"},
      {"https://records.example:0000/", "records.example"},
      {"https://records.example:0000000000000000000000000443/", "records.example:443"},
      {"https://records.example:1", "records.example:1"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(normalize_canonical(value), normal) << value;

  const std::pair<std::string, std::string> failures[] = {
      {"https://records.example:99999999999999999999999999999999/", "99999999999999999999999999999999"},
      {"https://records.example:100000/", "100000"},
      {"https://records.example:4294967297/", "4294967297"},  // 2^32 + 1 wraps to 1 in 32 bits
      {"https://records.example:-1/", "-1"},
      {"https://records.example:+1/", "+1"},
      {"https://records.example: 80/", " 80"},
      {"https://records.example:80:80/", "80:80"},
      {"https://records.example:\xd9\xa3/", "\xd9\xa3"},                                  // ARABIC-INDIC DIGIT THREE
      {"https://records.example:\xef\xbc\x98\xef\xbc\x90/", "\xef\xbc\x98\xef\xbc\x90"},  // fullwidth 80
  };
  for (const auto& [value, port] : failures)
    EXPECT_EQ(failure_of(value), "invalid port in URL '" + value + "': " + port) << value;
}

TEST(NormalizeCanonical, BracketedHosts) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://[2001:DB8::A]/", "[2001:db8::a]"},
      {"https://[FE80::1%Eth0]:8080/", "[fe80::1%Eth0]:8080"},  // the zone keeps its case
      {"https://[fe80::1%25en%31]/", "[fe80::1%25en%31]"},
      {"https://[::FFFF:192.0.2.1]/", "[::ffff:192.0.2.1]"},
      {"https://[1:2:3:4:5:6:7::]/", "[1:2:3:4:5:6:7::]"},
      {"https://[::1:2:3:4:5:6:7]/", "[::1:2:3:4:5:6:7]"},
      {"https://[vF.Abc:x-!]/", "[vf.abc:x-!]"},
      {"https://[V1.X]/", "[v1.x]"},  // the "v" is case-insensitive, as all grammar literals are
      {"https://user[x]@[::1]/", "[::1]"},
      {"https://[::1]x:81/", "[::1]:81"},  // the port follows the first ":" after "]"
      {"https://[::1]80/", "[::1]"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(normalize_canonical(value), normal) << value;

  struct Rejected {
    std::string value;
    std::string problem;
    std::string text;
  };
  const Rejected failures[] = {
      {"https://[192.0.2.1]/", "invalid bracketed host", "[192.0.2.1]"},
      {"https://[]/", "invalid bracketed host", "[]"},
      {"https://[records.example]/", "invalid bracketed host", "[records.example]"},
      {"https://[1::2::3]/", "invalid bracketed host", "[1::2::3]"},
      {"https://[12345::]/", "invalid bracketed host", "[12345::]"},
      {"https://[::01.2.3.4]/", "invalid bracketed host", "[::01.2.3.4]"},
      {"https://[1:2:3:4:5:6:7::8]/", "invalid bracketed host", "[1:2:3:4:5:6:7::8]"},
      {"https://[::1%]/", "invalid bracketed host", "[::1%]"},
      {"https://[::1%a b]/", "invalid bracketed host", "[::1%a b]"},
      {"https://[::1%25%zz]/", "invalid bracketed host", "[::1%25%zz]"},
      {"https://[v1.]/", "invalid bracketed host", "[v1.]"},
      {"https://[v.x]/", "invalid bracketed host", "[v.x]"},
      {"https://[vg.x]/", "invalid bracketed host", "[vg.x]"},
      {"https://[v1.x%y]/", "invalid bracketed host", "[v1.x%y]"},
      {"https://[::1]:x/", "invalid port", "x"},
      {"https://[::1/", "unbalanced brackets in the authority", "[::1"},
      {"https://::1]/", "unbalanced brackets in the authority", "::1]"},
      {"https://[a@records.example/", "unbalanced brackets in the authority", "***@records.example"},
      {"https://[a@records.example]/", "unbalanced brackets in the host", "records.example]"},
      {"https://]::1[/", "unbalanced brackets in the host", "]::1["},
  };
  for (const auto& [value, problem, text] : failures)
    EXPECT_EQ(failure_of(value), problem + " in URL '" + redact_userinfo(value) + "': " + text) << value;
  // A NUL inside the brackets must not end the address early.
  EXPECT_NE(failure_of("https://[::1\0x]/"s).find("invalid bracketed host"), std::string::npos);
}

// Without the brackets "[::1]:8443" (port 8443) and "[::1:8443]" (default port)
// would read alike, and a record claiming one would pass when fetched from the other.
TEST(NormalizeCanonical, BracketsKeepTheHostApartFromThePort) {
  const std::pair<std::string, std::string> endpoints[] = {
      {"https://[::1]:8443/x", "https://[::1:8443]/x"},
      {"https://[::1]:1/x", "https://[::1:1]/x"},
      {"https://[v1.a]:80/x", "https://[v1.a:80]/x"},
  };
  for (const auto& [with_port, without_port] : endpoints)
    EXPECT_NE(normalize_canonical(with_port), normalize_canonical(without_port)) << with_port;
  // The same endpoint written differently still has one normal form.
  EXPECT_EQ(normalize_canonical("https://[::1]:8443/x/"), normalize_canonical("http://user@[::1]:08443/x"));
}

TEST(NormalizeCanonical, NfkcMayNotIntroduceDelimiters) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://\xc3\xa4.example:8443/", "\xc3\xa4.example:8443"},
      {"https://\xc3\xbcser:pw@\xc3\xa4.example/", "\xc3\xa4.example"},
      // A fullwidth letter normalises to a plain one: allowed, and kept as written.
      {"https://\xef\xbc\xb2"
       "ecords.example/",
       "\xef\xbd\x92"
       "ecords.example"},
  };
  for (const auto& [value, normal] : cases) EXPECT_EQ(normalize_canonical(value), normal) << value;

  const std::string failures[] = {
      "https://a\xef\xbc\x8f"
      "b.example/",                     // FULLWIDTH SOLIDUS
      "https://\xe2\x84\x80.example/",  // ACCOUNT OF, "a/c"
      "https://records.example\xef\xbc\x9a"
      "80/",                                       // FULLWIDTH COLON
      "https://user\xef\xbc\xa0records.example/",  // FULLWIDTH COMMERCIAL AT
      "https://a\xef\xbc\x83"
      "b.example/",  // FULLWIDTH NUMBER SIGN
      "https://a\xef\xbc\x9f"
      "b.example/",                             // FULLWIDTH QUESTION MARK
      "https://\xef\xbc\x8f@records.example/",  // in the user information too
  };
  for (const auto& value : failures) {
    const std::string authority = value.substr(8, value.rfind('/') - 8);
    const std::string problem = "authority that NFKC turns into one with '/', '?', '#', '@' or ':'";
    EXPECT_EQ(failure_of(value), problem + " in URL '" + redact_userinfo(value) + "': " + redact_userinfo(authority))
        << value;
  }
}

TEST(NormalizeCanonical, AnyByteGivesAResultOrAValueFailure) {
  const std::pair<std::string, std::string> shapes[] = {
      {"https://", "x/"}, {"https://[", "]/"},  {"https://[::1%", "]/"},       {"https://x:", "/"},
      {"", "://x"},       {"https://a", "@b/"}, {"https://\xc3", ".example/"}, {"x", ""},
  };
  for (int byte = 0; byte < 256; ++byte) {
    for (const auto& [before, after] : shapes) {
      const std::string value = before + std::string(1, static_cast<char>(byte)) + after;
      EXPECT_NO_THROW(failure_of(value)) << byte;
    }
  }
  // Ill-formed UTF-8 in the host is carried as U+FFFD rather than rejected.
  EXPECT_EQ(normalize_canonical("https://\xff\xc3.Example/"), "\xef\xbf\xbd\xef\xbf\xbd.example");
}

TEST(RedactUserinfo, ReplacesTheWholeUserInformation) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://alice:s3cret@records.example/x", "https://***@records.example/x"},
      {"https://token@records.example", "https://***@records.example"},
      {"http://a@b:c@[::1]:8443/x?y#z", "http://***@[::1]:8443/x?y#z"},  // up to the last "@"
      {"https://:@records.example/", "https://***@records.example/"},
      {"https://@records.example/", "https://***@records.example/"},
      {"HTTP://alice;auth=NTLM@records.example/", "HTTP://***@records.example/"},
      {"http:/alice:pw@records.example/x", "http:/***@records.example/x"},  // libcurl takes one slash
      {"http:///alice:pw@records.example/x", "http:///***@records.example/x"},
      {"//alice:pw@records.example/x", "//***@records.example/x"},
      {"alice:pw@records.example/x", "***@records.example/x"},  // "alice" would pass for a scheme
      {"token@records.example", "***@records.example"},
      // An "@" outside the authority is no user information.
      {"https://records.example/x@y", "https://records.example/x@y"},
      {"https://records.example?from=a@b", "https://records.example?from=a@b"},
      {"https://records.example#a@b", "https://records.example#a@b"},
      {"https://alice@records.example/x@y?a@b#c@d", "https://***@records.example/x@y?a@b#c@d"},
      {"https://records.example:8443/x", "https://records.example:8443/x"},
      {"mailto:alice@records.example", "***@records.example"},
      {"file:///etc/hostname", "file:///etc/hostname"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(redact_userinfo(url), shown) << url;
}

}  // namespace
}  // namespace daxl

namespace daxl {
namespace {

TEST(NormalizeCanonical, FailuresNeverShowUserInformation) {
  for (const std::string url : {"https://alice:s3cret@records.example:99999/", "https://alice:s3cret@[::1/x",
                                "https://alice:s3cret@[zz]/x", "alice:s3cret@records.example:x"}) {
    try {
      normalize_canonical(url);
      ADD_FAILURE() << url << " was accepted";
    } catch (const ValueFailure& failure) {
      const std::string message = failure.what();
      EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
      EXPECT_EQ(message.find("alice"), std::string::npos) << message;
      EXPECT_NE(message.find("***@"), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace daxl
