// The opaque data blob: bytes and the relative path they belong to, saved as "data" and "path", handed out as two
// side files (the bytes, and a ".kv3" text recording the node's origin) when auxiliary data files are requested.
#include <mapdoclib/instances/mapopaquedatablob.h>

#include "../nodes/mapdoclog.h"
#include <mapdoclib/nodes/mapnodefactory.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapOpaqueDataBlob, CMapOpaqueDataBlob, CMapNode, 0)

namespace
{
bool IsPathSeparator(char c)
{
	return c == '/' || c == '\\';
}
} // namespace

bool IsSafeBlobPath(const char* path)
{
	// The consumer writes the file at this path below the map's side folder; a leading separator roots it there, as
	// the map converter's own names are written. Refused is what leaves that folder or names no file: a drive or a
	// stream (":"), a network root (two leading separators), a ".." that climbs above the folder, and a last
	// component that is empty, "." or "..". Both separators count: either separates folders where the file lands.
	if (!path || std::strchr(path, ':'))
		return false;
	const char* component = path;
	if (IsPathSeparator(*component))
	{
		++component;
		if (IsPathSeparator(*component))
			return false;
	}
	int depth = 0;
	for (;;)
	{
		const char* end = component;
		while (*end && !IsPathSeparator(*end))
			++end;
		const size_t length = size_t(end - component);
		const bool bDot = length == 1 && component[0] == '.';
		const bool bDotDot = length == 2 && component[0] == '.' && component[1] == '.';
		if (bDotDot && --depth < 0)
			return false;
		if (length > 0 && !bDot && !bDotDot)
			++depth;
		if (!*end)
			return length > 0 && !bDot && !bDotDot;
		component = end + 1;
	}
}

void MakeBlobOriginPath(const char* path, CUtlString* out)
{
	const char* text = path ? path : "";
	const char* name = text;
	for (const char* p = text; *p; ++p)
		if (IsPathSeparator(*p))
			name = p + 1;
	// Only a dot inside the last component starts its extension; a leading dot names the file.
	const char* dot = std::strrchr(name, '.');
	const int stemLength = dot && dot != name ? int(dot - text) : int(std::strlen(text));
	CUtlString origin(text, stemLength);
	origin += ".kv3";
	*out = origin;
}

// Identity ---------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapOpaqueDataBlob::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapOpaqueDataBlob", "CMapNode", &CreateMapNodeOfType<CMapOpaqueDataBlob>);
	return s_Info;
}

static CMapClassRegistration s_OpaqueDataBlobRegistration(&CMapOpaqueDataBlob::GetClassInfo);

bool CMapOpaqueDataBlob::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapOpaqueDataBlob") == 0;
}

CMapOpaqueDataBlob* CMapOpaqueDataBlob::CreateNode(DmFileHandle_t file, const char* name, const char* sourceFile,
	int line)
{
	return dynamic_cast<CMapOpaqueDataBlob*>(
		CreateMapNodeElement(GetStaticTypeSymbol(), name, file, sourceFile, line));
}

// Lifetime and data --------------------------------------------------------------------------------------------------

CMapOpaqueDataBlob::~CMapOpaqueDataBlob()
{
	m_Data.Purge();
}

void CMapOpaqueDataBlob::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	AddExternalAttribute("data", AT_UINT8_ARRAY, &m_Data);
	AddExternalAttribute("path", AT_STRING, &m_Path);
}

const char* CMapOpaqueDataBlob::GetPath() const
{
	const char* path = m_Path.String();
	return path ? path : "";
}

void CMapOpaqueDataBlob::SetData(const void* bytes, int count, const char* path)
{
	CDmArrayRef<uint8> data(CDmElement::FindAttribute("data"));
	if (count < 0 || (!bytes && count > 0))
		count = 0;
	data.CopyArray(static_cast<const uint8*>(bytes), count);
	SetValue("path", path ? path : "");
}

void CMapOpaqueDataBlob::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	if (!other || !other->IsKindOfMapClass("CMapOpaqueDataBlob"))
		return;
	const CMapOpaqueDataBlob* source = static_cast<const CMapOpaqueDataBlob*>(other);
	if (source == this)
		return;
	SetData(source->GetData(), source->GetDataSize(), source->GetPath());
}

const char* CMapOpaqueDataBlob::GetDescription() const
{
	m_Description.Format("Opaque Data: %s %d\n", GetPath(), GetDataSize());
	return m_Description.Get();
}

// Side files ---------------------------------------------------------------------------------------------------------

void CMapOpaqueDataBlob::SerializeAuxiliaryDataFiles(void* /*context*/, CUtlVector<MapNodeAuxiliaryFile_t>* files,
	bool /*flag*/)
{
	if (!files || m_Data.Count() == 0)
		return;
	const char* path = GetPath();
	if (!IsSafeBlobPath(path))
	{
		Log_Warning(GetMapDocLogChannel(),
			"Opaque data node %d (\"%s\"): data file path \"%s\" does not name a file inside the map's folder; no "
			"file is written.\n",
			GetNodeID(), GetName(), path);
		return;
	}

	// Both entries are complete as appended; no entity key takes their paths.
	MapNodeAuxiliaryFile_t& data = files->Element(files->AddToTail());
	data.m_Path = path;
	data.m_Content.Put(m_Data.Base(), m_Data.Count());
	data.m_bWritten = true;

	CUtlString originPath;
	MakeBlobOriginPath(path, &originPath);
	// A data file that already ends in ".kv3" would be written over by its origin text (on a file system that
	// ignores case, whatever the case of either): the bytes are what the node exists to keep.
	if (Z_stricmp_fast(originPath.Get(), path) == 0)
	{
		Log_Warning(GetMapDocLogChannel(),
			"Opaque data node %d (\"%s\"): data file \"%s\" has the name of its origin file; the origin file is not "
			"written, so that the data is kept.\n",
			GetNodeID(), GetName(), path);
		return;
	}

	char origin[256];
	const Vector& o = GetOrigin();
	std::snprintf(origin, sizeof(origin), "origin  {   \"x\" \"%f\"  \"y\" \"%f\"  \"z\" \"%f\" }", o.x, o.y, o.z);
	MapNodeAuxiliaryFile_t& text = files->Element(files->AddToTail());
	text.m_Path = originPath;
	text.m_Content.SetBufferType(true, false);
	text.m_Content.PutString(origin);
	text.m_bWritten = true;
}
