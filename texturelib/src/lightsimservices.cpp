/*
 * Shares one set of service pointers, built on first use, with the global file system as fallback.
 */
#include <texturelib/lightsimservices.h>

#include <plinth0/filesystem.h>

LightSimServices_t& LightSimServices()
{
	static LightSimServices_t s_Services;
	return s_Services;
}

IFileSystem* LightSimFileSystem()
{
	IFileSystem* fs = LightSimServices().m_pFileSystem;
	return fs ? fs : g_pFullFileSystem;
}
