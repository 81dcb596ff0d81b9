// The module's interfaces: the file system, and the asynchronous file system that only connects.
#include "filesystem_stdio.h"

#include <plinth0/interface.h>

namespace
{
class CAsyncFileSystemStdio : public CBaseAppSystem<IAppSystem>
{
};

CFileSystemStdio g_FileSystemStdio;
CAsyncFileSystemStdio g_AsyncFileSystemStdio;
} // namespace

void CFileSystemStdio::Shutdown() { CloseAllFinds(); }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CFileSystemStdio, IFileSystem, FILESYSTEM_INTERFACE_VERSION, g_FileSystemStdio);
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CAsyncFileSystemStdio, IAppSystem, ASYNCFILESYSTEM_INTERFACE_VERSION,
                                  g_AsyncFileSystemStdio);

DEFINE_MODULE_CREATEINTERFACE()
