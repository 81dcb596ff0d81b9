// KV3 text read as the node data of a smart-prop node ("evaluationVersion", "configuration", "parameters",
// "parameterValues", "elementVertexData" with its vertex streams): the node loads it and saves it, a second node loads
// that save and saves it again, and both saves must be equal. The copy of the store between nodes must equal it too.
#include "../dmx/dmxfuzzmodel.h"

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>

namespace
{
CMapSmartProp* MakeSmartProp()
{
	CMapNode* node = CMapSmartProp::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
	if (!node || !node->IsMapClass("CMapSmartProp"))
		std::abort();
	return static_cast<CMapSmartProp*>(node);
}

void Load(CMapSmartProp* node, KeyValues3* value)
{
	CKV3TransferLoadContext context;
	context.PushValue(value);
	node->LoadNodeDataKV3(&context);
	context.PopValue();
}

CUtlString SaveText(CMapSmartProp* node)
{
	KeyValues3 out;
	out.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&out);
	node->SaveNodeDataKV3(&context);
	context.PopValue();
	CUtlString text;
	SaveKV3Text_NoHeader(&out, nullptr, &text);
	return text;
}

bool SameText(const CUtlString& a, const CUtlString& b)
{
	return std::strcmp(a.Get() ? a.Get() : "", b.Get() ? b.Get() : "") == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static const bool s_bReady = [] {
		CMapNodeFactory::Initialize();
		return true;
	}();
	(void)s_bReady;
	CFuzzDataModel model;

	KeyValues3 value;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&value, &error, reinterpret_cast<const char*>(data), int(size), "fuzz"))
		return 0;
	CMapSmartProp* first = MakeSmartProp();
	Load(first, &value);
	const CUtlString text = SaveText(first);

	CMapSmartProp* second = MakeSmartProp();
	KeyValues3 saved;
	CUtlString savedError;
	if (!LoadKV3Text_NoHeader(&saved, &savedError, text.Get() ? text.Get() : "", "generic", "saved"))
		std::abort();
	Load(second, &saved);
	if (!SameText(text, SaveText(second)))
		std::abort();

	CMapSmartProp* copy = MakeSmartProp();
	copy->CopyVertexData(first->GetVertexDataStore());
	copy->GetEvaluationVersionForModify() = first->GetEvaluationVersion();
	copy->GetConfiguration() = first->GetConfiguration();
	if (!SameText(text, SaveText(copy)))
		std::abort();
	return 0;
}
