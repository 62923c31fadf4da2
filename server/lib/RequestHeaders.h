#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvi::server {

// The parts of a request head the service reads itself, each from raw bytes as they arrived.

// The Content-Length a request head announces, once the head is complete ("\r\n\r\n" seen):
// none without that header; the largest number for a value that is not a number, so it is
// refused as too large.
std::optional<qint64> announcedLength(const QByteArray &head);

// Whether a Host header names this machine by a loopback name: localhost, 127.0.0.1 or [::1],
// with or without a port. The control API answers only those (a page that points its own name
// at 127.0.0.1 still sends that name).
bool isLoopbackHost(const QByteArray &host);

// The token of "Authorization: Bearer TOKEN"; empty when the header is missing, of another
// scheme, or the token is empty or longer than 128 characters.
QString bearerToken(const QByteArray &authorization);

// The challenge and the signature of an "X-Nid-Proof: CHALLENGE.SIGNATURE" header; none when
// either is missing or the header is longer than 256 characters.
struct Proof
{
    QString challenge;
    QString signature;
};
std::optional<Proof> splitProof(const QByteArray &header);

} // namespace norvi::server
