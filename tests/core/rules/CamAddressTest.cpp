#include "core/rules/CamAddress.h"

#include <gtest/gtest.h>

namespace {
struct TAddressRow
{
    const char* Address;
    const char* Masked; // as shown
    const char* Bare;   // as exported
};

// clang-format off
const TAddressRow AddressRows[] = {
    {"http://user:secret@host/cam.jpg",         "http://user:***@host/cam.jpg",         "http://host/cam.jpg"},
    {"HTTPS://user:secret@host:8443/a?b=c",     "HTTPS://user:***@host:8443/a?b=c",     "HTTPS://host:8443/a?b=c"},
    {"http://user@host/cam.jpg",                "http://user@host/cam.jpg",             "http://host/cam.jpg"},
    {"http://user:@host/",                      "http://user:@host/",                   "http://host/"},
    {"http://host/cam.jpg",                     "http://host/cam.jpg",                  "http://host/cam.jpg"},
    // '@' and ':' after the host belong to the path, the query or the fragment.
    {"http://host/pics/me@home.jpg",            "http://host/pics/me@home.jpg",         "http://host/pics/me@home.jpg"},
    {"http://host:8080/a:b@c",                  "http://host:8080/a:b@c",               "http://host:8080/a:b@c"},
    {"http://host?to=a:b@c",                    "http://host?to=a:b@c",                 "http://host?to=a:b@c"},
    {"http://u:p@host/x?back=http://v:q@other", "http://u:***@host/x?back=http://v:***@other", "http://host/x?back=http://v:q@other"},
    // '@' in the password or the user name: everything up to the last '@' is user info.
    {"http://user:p@ss@host/",                  "http://user:***@host/",                "http://host/"},
    {"http://me@example.org:pw@host/",          "http://me@example.org:***@host/",      "http://host/"},
    // Percent-encoded signs stay as written; an encoded colon still splits off a password.
    {"http://user%40mail:p%3Ass@host/",         "http://user%40mail:***@host/",         "http://host/"},
    {"http://user%3Asecret@host/",              "http://user%3A***@host/",              "http://host/"},
    // No scheme: read as the HTTP library reads it, as http.
    {"user:secret@host/cam.jpg",                "user:***@host/cam.jpg",                "host/cam.jpg"},
    {"host:8080/cam.jpg",                       "host:8080/cam.jpg",                    "host:8080/cam.jpg"},
    {"  http://user:secret@host/",              "  http://user:***@host/",              "  http://host/"},
    // IPv6 hosts.
    {"http://user:secret@[::1]:8080/cam.jpg",   "http://user:***@[::1]:8080/cam.jpg",   "http://[::1]:8080/cam.jpg"},
    {"http://[fe80::1%25eth0]:80/a@b",          "http://[fe80::1%25eth0]:80/a@b",       "http://[fe80::1%25eth0]:80/a@b"},
    // A password holding '#', '/' or '?' cuts the address short; it is still never shown.
    {"http://admin:pa#ss@cam/snap.jpg",         "http://admin:***@cam/snap.jpg",        "http://cam/snap.jpg"},
    {"http://admin:pa/ss@cam/snap.jpg",         "http://admin:***@cam/snap.jpg",        "http://cam/snap.jpg"},
    {"",                                        "",                                     ""},
    {"@",                                       "@",                                    "@"},
};
// clang-format on
} // namespace

TEST(CamAddress, PasswordsAreMaskedAndCredentialsLeftOutForSharing)
{
    for (const TAddressRow& row : AddressRows) {
        SCOPED_TRACE(row.Address);
        const QString address = QString::fromUtf8(row.Address);
        EXPECT_EQ(MaskedAddress(address).toStdString(), row.Masked);
        EXPECT_EQ(AddressWithoutCredentials(address).toStdString(), row.Bare);
        EXPECT_EQ(HasCredentials(address), QString::fromUtf8(row.Bare) != address);
        // Inside a text, between words and quotes, an address is masked the same way.
        EXPECT_EQ(MaskedAddresses("fetch of \"" + address + "\" failed").toStdString(),
                  "fetch of \"" + std::string(row.Masked) + "\" failed");
    }
}

TEST(CamAddress, EveryAddressOfATextIsMasked)
{
    EXPECT_EQ(MaskedAddresses("a http://u:p@h/x, then url=https://v:q@k and (w:r@m/y)"),
              "a http://u:***@h/x, then url=https://v:***@k and (w:***@m/y)");
    EXPECT_EQ(MaskedAddresses("http://u:p@h,ftp://v:q@k"), "http://u:***@h,ftp://v:***@k");
    // What is no address stays as it is: a mail address, a time, a plain host and port.
    const QString plain = "mail joe@example.org at 12:30, host:80 @ noon";
    EXPECT_EQ(MaskedAddresses(plain), plain);
}
