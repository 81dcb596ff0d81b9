// An instance of a target made in a document under a parent (null: the world), for the benchmarks of instances.
#pragma once

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapnodefactory.h>

inline CMapInstance* AddBenchInstance(CMapDoc* doc, CMapNode* target, CMapNode* parent)
{
	auto* instance = dynamic_cast<CMapInstance*>(
		CreateMapNodeElement(CMapInstance::GetStaticTypeSymbol(), "", doc->GetFileId(), __FILE__, __LINE__));
	doc->AddObject(instance, parent);
	instance->SetTarget(target);
	return instance;
}
