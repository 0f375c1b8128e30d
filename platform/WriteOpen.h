#pragma once
// Whether a file is being written by another open of it.

namespace filehandle {

// Whether another open of the file - of this program or any other - may be
// writing into it now: a program that saves a file by emptying it and
// writing it anew (a text editor) holds it open for writing until it is
// done, and what is read before then is a part of it. Asked by a read lease,
// which the system grants only while no open of the file may write it (the
// file's owner and root may ask so); else by the open files the system shows
// of the programs the running user may look into. Yes when such an open is
// seen, No when there is none, Unseen when none was seen but programs the
// running user may not look into could hold one (another user's).
enum class WriteOpen { No, Yes, Unseen };
WriteOpen openForWriting(int handle);

} // namespace filehandle
