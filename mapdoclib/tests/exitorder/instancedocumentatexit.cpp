// A program that sets a document up as the document benchmarks do (services started by hand, a document made on
// first use and kept in a static to the end), removes a plain instance with a target, and keeps a second one to the
// end of the program. The removal must not crash, and at exit the static document, still holding an instance and
// its target, must go before the data model without corrupting it. CTest takes the exit code: 0 passes; a crash or
// a report of the address checker fails.
#include "exitprogramsupport.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapworld.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
std::string g_Folder;

void RemoveFolder()
{
	::unlink((g_Folder + "/maps/exit.zmap").c_str());
	::rmdir((g_Folder + "/maps").c_str());
	::rmdir(g_Folder.c_str());
}

CMapDoc* Document()
{
	static std::unique_ptr<CMapDoc> s_pDoc = []() -> std::unique_ptr<CMapDoc> {
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_Folder + "/maps/exit.zmap").c_str()))
			return nullptr;
		return doc;
	}();
	return s_pDoc.get();
}

// An instance made by its class descriptor, showing a group of one test node. Each way of wiring them up that a
// caller may take: target set before the instance is added, or after; the group added first, or brought in by the
// instance.
enum class Wiring
{
	TargetThenAdd,
	AddThenTarget,
	TargetNotInDocument,
};

CMapInstance* AddInstanceWithTarget(CMapDoc* doc, Wiring wiring)
{
	CMapNode* group = CMapGroup::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
	CMapNode* content = CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
	if (wiring == Wiring::TargetNotInDocument)
		group->AddChild(content);
	else
	{
		doc->AddObject(group, nullptr);
		doc->AddObject(content, group);
	}
	auto* instance =
		static_cast<CMapInstance*>(CMapInstance::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__));
	if (wiring == Wiring::AddThenTarget)
	{
		doc->AddObject(instance, nullptr);
		instance->SetTarget(group);
	}
	else
	{
		instance->SetTarget(group);
		doc->AddObject(instance, nullptr);
	}
	return instance->GetTargetNode(0) == group ? instance : nullptr;
}
} // namespace

int main()
{
	if (!StartExitProgram("quarn_instanceexit_", &g_Folder))
		return 2;
	std::atexit(RemoveFolder);

	CMapDoc* doc = Document();
	if (!doc)
		return 2;
	for (const Wiring wiring : {Wiring::TargetThenAdd, Wiring::AddThenTarget, Wiring::TargetNotInDocument})
	{
		const int before = doc->GetWorld()->GetChildCount();
		CMapInstance* removed = AddInstanceWithTarget(doc, wiring);
		if (!removed)
		{
			std::fprintf(stderr, "wiring %d: the instance does not show its target\n", int(wiring));
			return 2;
		}
		doc->RemoveObject(removed, MAPDOC_REMOVE_DEFAULT);
		if (doc->GetWorld()->GetChildCount() != before)
		{
			std::fprintf(stderr, "wiring %d: removing the instance left %d world children, not %d\n", int(wiring),
				doc->GetWorld()->GetChildCount(), before);
			return 2;
		}
	}
	// Kept to the end on purpose.
	if (!AddInstanceWithTarget(doc, Wiring::TargetThenAdd))
		return 2;
	return 0;
}
