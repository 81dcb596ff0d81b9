// Writing a map world to a file image and reading it back, as the map file manager does around its own files: the
// node hooks before and after the write, and the hooks after loading.
#pragma once

#include <datamodel/dmxfileio.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace MapWorldFileTest
{
// The bytes of the world's file in the encoding ("keyvalues2", "binary", ...).
inline std::string SaveWorld(CMapWorld* world, const char* encoding)
{
	world->PreSaveToFile();
	const bool text = strcmp(encoding, "binary") != 0;
	CUtlBuffer buf(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
	EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", world->GetHandle()));
	world->PostSaveToFile();
	return std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
}

// The world read from the bytes as a copy beside the elements already loaded; null when it does not load.
inline CMapWorld* LoadWorld(const std::string& bytes, bool text, const char* fileName)
{
	CUtlBuffer in(bytes.data(), static_cast<int>(bytes.size()),
		(text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	EXPECT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, fileName, CR_FORCE_COPY, &hRoot, 0));
	CMapWorld* loaded = g_pDataModel->GetElement<CMapWorld>(hRoot);
	if (loaded)
	{
		loaded->PostLoadFromFile();
		loaded->InitializeAfterLoad(nullptr);
	}
	return loaded;
}
} // namespace MapWorldFileTest
