#pragma once
// The program's one SHA-256 routine: the digest that names a file's bytes
// (what a table, a booking record or a set of files keeps of a file to see
// later whether it is still that file) and the digest of a settings password.

#include <QByteArray>
#include <QByteArrayView>

namespace digest {

// The SHA-256 digest of the bytes (32 bytes), the same as
// QCryptographicHash::Sha256 gives, worked out with the processor's SHA
// instructions where it has them (a set of saw files is hashed in a few
// milliseconds instead of a tenth of a second).
QByteArray sha256(QByteArrayView bytes);

// Whether sha256 uses the processor's SHA instructions. Turning them off
// (tests: the other way must give the same digests) takes effect at once;
// turning them on only where the processor has them.
bool shaInstructions();
void setShaInstructions(bool on);

} // namespace digest
