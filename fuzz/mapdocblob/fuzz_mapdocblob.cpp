// An opaque data blob made from the input (a path text up to the first zero byte, the rest as its bytes, the first
// byte choosing the origin) hands out its side files. Each file it names must resolve inside the consumer's root, the
// data file must carry the bytes unchanged, and the origin file must sit beside it.
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/instances/mapopaquedatablob.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// A path resolved against a root of its own, component by component: false when it names a drive or a network root,
// climbs above the root at any step or ends in no name. One leading separator roots the path at the root; both "/"
// and "\\" separate.
bool StaysInsideRoot(const std::string& path)
{
	if (path.empty() || path.find(':') != std::string::npos)
		return false;
	std::string rest = path;
	for (char& c : rest)
		if (c == '\\')
			c = '/';
	if (rest[0] == '/')
	{
		if (rest.size() > 1 && rest[1] == '/')
			return false;
		rest.erase(0, 1);
	}
	int depth = 0;
	size_t start = 0;
	for (;;)
	{
		const size_t end = rest.find('/', start);
		const std::string component = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
		if (component == "..")
			--depth;
		else if (!component.empty() && component != ".")
			++depth;
		if (depth < 0)
			return false;
		if (end == std::string::npos)
			return !component.empty() && component != "." && component != "..";
		start = end + 1;
	}
}

std::string Folder(const std::string& path)
{
	const size_t slash = path.find_last_of("/\\");
	return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 16))
		return 0;
	static const bool s_bReady = [] {
		CMapNodeFactory::Initialize();
		return true;
	}();
	(void)s_bReady;
	CFuzzDataModel model;

	const char* text = reinterpret_cast<const char*>(data + 1);
	const size_t rest = size - 1;
	const size_t pathLength = strnlen(text, rest);
	const std::string path(text, pathLength);
	const uint8_t* bytes = data + 1 + (pathLength < rest ? pathLength + 1 : rest);
	const int byteCount = int(data + size - bytes);

	CMapOpaqueDataBlob* blob = CMapOpaqueDataBlob::CreateNode(DMFILEID_INVALID, nullptr, __FILE__, __LINE__);
	if (!blob)
		std::abort();
	blob->SetData(bytes, byteCount, path.c_str());
	blob->SetOrigin(Vector(float(int8_t(data[0])), -1.5f, 1e30f));
	CUtlVector<MapNodeAuxiliaryFile_t> files;
	blob->SerializeAuxiliaryDataFiles(nullptr, &files, (data[0] & 1) != 0);

	if (files.Count() != 0 && files.Count() != 2)
		std::abort();
	if (files.Count() == 2)
	{
		for (const MapNodeAuxiliaryFile_t& file : files)
		{
			if (!StaysInsideRoot(file.m_Path.Get()) || !file.m_bWritten)
				std::abort();
		}
		if (std::strcmp(files[0].m_Path.Get(), path.c_str()) != 0 || files[0].m_Content.TellPut() != byteCount ||
			std::memcmp(files[0].m_Content.Base(), bytes, size_t(byteCount)) != 0)
			std::abort();
		if (Folder(files[1].m_Path.Get()) != Folder(path) || !files[1].m_Content.IsText())
			std::abort();
	}
	else if (byteCount > 0 && IsSafeBlobPath(path.c_str()))
		std::abort();
	return 0;
}
