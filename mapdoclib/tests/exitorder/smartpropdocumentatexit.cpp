// A program that builds a document of evaluated smart-prop nodes and keeps it to the end, as the smart-prop node
// benchmark does, then returns from main. At exit the statics of the document library made on first use (the global
// tool-event dispatcher among them) go before the process-wide data model, whose end must not hand the nodes left in
// it to their classes. CTest takes the exit code: 0 passes; a crash or a report of the address checker fails.
#include "exitprogramsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropdefinitionlibrary.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <smartprops/smartpropdefinition.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kNodeCount = 4;
constexpr int kPartCount = 3;

class CDefinitionFile final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* /*path*/, CUtlString* text) override
	{
		std::string body = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_nContentVersion = 1 "
						   "m_Children = [\n";
		for (int i = 0; i < kPartCount; ++i)
			body += "{ _class = \"CSmartPropElement_Model\" m_nElementID = " + std::to_string(i + 1) +
				" m_sModelName = \"models/props/part.zmdl\" m_Modifiers = [ { _class = \"CSmartPropOperation_Translate\" "
				"m_vPosition = [ " + std::to_string(i * 8) + ".0, 0.0, 4.0 ] } ] },\n";
		*text = (body + "] }\n").c_str();
		return true;
	}
};

std::string g_Folder;

void RemoveFolder()
{
	::unlink((g_Folder + "/maps/exit.zmap").c_str());
	::rmdir((g_Folder + "/maps").c_str());
	::rmdir(g_Folder.c_str());
}
} // namespace

int main()
{
	if (!StartExitProgram("quarn_smartpropexit_", &g_Folder))
		return 2;
	std::atexit(RemoveFolder);

	// Kept to the end on purpose: nothing here is ever destroyed by the program itself.
	auto* files = new CDefinitionFile;
	auto* library = new CMapSmartPropDefinitionLibrary(files);
	SetMapSmartPropDefinitionSource(library);
	auto* doc = new CMapDoc(nullptr, 3, 0);
	if (!doc->NewMap((g_Folder + "/maps/exit.zmap").c_str()))
		return 2;
	for (int i = 0; i < kNodeCount; ++i)
	{
		auto* node = static_cast<CMapSmartProp*>(CMapSmartProp::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__));
		node->SetOrigin(Vector(float(i) * 512.0f, 0.0f, 0.0f));
		node->SetSmartPropFilename("smartprops/exit.zsmart");
		doc->AddObject(node);
	}
	CMapDoc::UpdateDirtyProceduralObjects(doc, false);
	int parts = 0;
	for (int i = 0; i < doc->GetWorld()->GetChildCount(); ++i)
		if (auto* node = dynamic_cast<CMapSmartProp*>(doc->GetWorld()->GetChild(i)); node && node->GetInstanceCount())
			parts += node->GetInstance(0)->GetPartCount();
	if (parts != kNodeCount * kPartCount)
	{
		std::fprintf(stderr, "the procedural pass placed %d parts, not %d\n", parts, kNodeCount * kPartCount);
		return 2;
	}
	return 0;
}
