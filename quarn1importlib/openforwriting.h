// The open-for-writing pattern of the depot steps: a file already opened needs nothing, a depot file is reopened
// before it is written, anything else is opened for add after it is written (adding needs the file on disk).
#pragma once

#include <p4lib/p4file.h>

template <typename WriteFn> bool WriteWithOpenForWritingPattern(const char* path, int fileType, WriteFn&& write)
{
	CP4File file(path, fileType, -1);
	const int status = file.GetStatus();
	if (status == 2)
		file.Reopen();
	const bool written = write();
	if (status != 1 && status != 2)
		file.OpenForAdd();
	return written;
}
