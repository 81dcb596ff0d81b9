// Writes a document's root element, with the world's save hooks around it, as a binary file with sequential element
// ids (a map save gives every element a fresh id), so that two builds' conversions compare byte for byte.
#pragma once

#include <datamodel/dmxfileio.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/utlbuffer.h>

#include <fstream>
#include <string>

inline bool SaveDocumentWithSequentialIds(CMapDoc& doc, const std::string& path)
{
	CMapNode* world = doc.GetWorld();
	CUtlBuffer buffer;
	world->PreSaveToFile();
	const bool serialized = g_pDmxFileIO->Serialize(buffer, "binary_seqids", "zmap", doc.GetRootElement()->GetHandle());
	world->PostSaveToFile();
	std::ofstream file(path, std::ios::binary);
	file.write(static_cast<const char*>(buffer.Base()), buffer.TellMaxPut());
	return serialized && bool(file);
}
