#pragma once

#include <QString>

// Credentials written into a webcam's address ("http://user:password@host/cam.jpg") are meant for
// that webcam only. These rules decide what of an address the program shows or shares; the
// address itself is kept as the user wrote it in the catalogue and in Options.xml.
//
// An address is read as the HTTP library reads it: a scheme only when the letters before "://"
// form one, otherwise no scheme ("user:password@host/cam.jpg" is http with a user). The user info
// ends at the last '@' before the first '/', '?' or '#' after the scheme (an '@' further on
// belongs to the path or the query; the last one, so that a password holding an '@' is hidden
// whole). The user name runs to the first ':' of the user info; everything after it is the
// password. Percent-encoded characters (%3A, %40) are left as they are: they are part of the
// name or the password they stand in.

// The address as it may be shown: the password replaced by "***", the user name kept
// ("http://user:***@host/cam.jpg"). An address without a password (none, or an empty one) is
// returned unchanged.
QString MaskedAddress(const QString& address);

// The address for sharing: the user info left out, user name and password both
// ("http://host/cam.jpg"). An address without user info is returned unchanged.
QString AddressWithoutCredentials(const QString& address);

// Whether the address carries user info (a user name, with or without a password).
bool HasCredentials(const QString& address);

// A free text (a log line, a hint, a name) with the password of every address in it masked as
// MaskedAddress does. Addresses are found word by word (words end at white space): a word
// holding "://" is an address from the scheme before it on; any other word, less the quotes or
// brackets in front of it, is taken as an address without a scheme when it has user info with a
// password.
QString MaskedAddresses(const QString& text);
