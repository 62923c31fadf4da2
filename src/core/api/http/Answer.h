#pragma once

#include "WireJson.h"

#include <QByteArray>

#include <optional>

namespace norvi::http {

// Turns the status and body bytes of an answer into the call's result. The bytes are read as
// UTF-8 whatever charset the answer declares; an empty body is none. Below 400 an object is
// returned as it is and any other JSON value wrapped as {"_": value}. From 400 on the answer
// raises ApiException with the "error" object's code and message (INTERNAL and "HTTP <status>"
// when they are missing). A body that is not JSON raises FormatError at any status.
std::optional<Json> decodeAnswer(int status, const QByteArray &body);

// The member under which a non-object answer is handed back.
inline constexpr auto wrappedMember = "_";

} // namespace norvi::http
