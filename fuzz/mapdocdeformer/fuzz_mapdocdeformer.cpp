// KV3 text read as the node data of each deformer class (a lattice first gets a grid from the first byte): the node
// loads it, saves it, a second node loads that save and saves it again (both saves equal), and the lattice it holds
// is drawn, bounded and evaluated. A lattice whose points do not fit its divisions must never be kept.
#include "../dmx/dmxfuzzmodel.h"

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mapdoclib/transform/mapdeformersimple.h>
#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>
#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
CMapDeformer* MakeDeformer(const CMapClassInfo& info, uint8_t grid)
{
	CMapNode* node = info.CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
	if (!node || !node->IsKindOfMapClass("CMapDeformer"))
		std::abort();
	auto* deformer = static_cast<CMapDeformer*>(node);
	deformer->SetSize(Vector(float(1 + (grid & 0x3f)), 16.0f, 8.0f));
	if (node->IsKindOfMapClass("CMapDeformerLattice"))
		static_cast<CMapDeformerLattice*>(node)->SetDivisions(1 + (grid & 7), 1 + ((grid >> 3) & 3), 1 + (grid >> 5));
	return deformer;
}

void Load(CMapDeformer* deformer, KeyValues3* value)
{
	CKV3TransferLoadContext context;
	context.PushValue(value);
	deformer->LoadNodeDataKV3(&context);
	context.PopValue();
}

CUtlString SaveText(CMapDeformer* deformer, KeyValues3* out)
{
	out->SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(out);
	deformer->SaveNodeDataKV3(&context);
	context.PopValue();
	CUtlString text;
	SaveKV3Text_NoHeader(out, nullptr, &text);
	return text;
}

void Exercise(CMapDeformer* deformer)
{
	const CLatticeDeformer& lattice = deformer->GetDeformer();
	if (lattice.IsValid() && !lattice.HasConsistentCounts())
		std::abort();
	CUtlVector<Vector> points;
	for (int i = 0; i < 8; ++i)
		points.AddToTail(Vector(float(i) * 3.0f - 4.0f, float(i & 3) * 5.0f, float(i >> 1) * 2.0f));
	lattice.DeformLocalPoints(points);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	Vector mins, maxs;
	deformer->GetBoundsInSpace(identity, mins, maxs);
	deformer->UpdateBounds(0);
	deformer->SetSelected(1);
	// No scene system: the drawing code runs, its vertex lists are not made.
	CRenderableContainerList list;
	CToolRenderContext context(nullptr, nullptr, 5, nullptr, identity);
	context.SetRenderItem(&list);
	deformer->Render(&context);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 16))
		return 0;
	static const bool s_bReady = [] {
		CMapNodeFactory::Initialize();
		GetActiveGameConfig()->m_bLatticeDeformerEnabled = true;
		return true;
	}();
	(void)s_bReady;
	CFuzzDataModel model;

	KeyValues3 value;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&value, &error, reinterpret_cast<const char*>(data + 1), int(size - 1), "fuzz"))
		return 0;
	const CMapClassInfo* classes[] = {&CMapDeformer::GetClassInfo(), &CMapDeformerLattice::GetClassInfo(),
		&CMapDeformerSimple::GetClassInfo()};
	for (const CMapClassInfo* info : classes)
	{
		CMapDeformer* first = MakeDeformer(*info, data[0]);
		KeyValues3 input;
		input.CopyFrom(value);
		Load(first, &input);
		Exercise(first);
		KeyValues3 saved;
		const CUtlString text = SaveText(first, &saved);

		CMapDeformer* second = MakeDeformer(*info, data[0]);
		Load(second, &saved);
		KeyValues3 again;
		const CUtlString textAgain = SaveText(second, &again);
		if (std::strcmp(text.Get() ? text.Get() : "", textAgain.Get() ? textAgain.Get() : "") != 0)
			std::abort();
		Exercise(second);
	}
	return 0;
}
