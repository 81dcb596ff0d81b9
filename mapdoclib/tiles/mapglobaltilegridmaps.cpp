// The global tile-grid maps node: identity, its three merged maps as saved attributes, the merge rules the grids'
// export applies, and the build data handed to map builders.
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <plinth0/strtools_text.h>

#include <climits>
#include <cstdlib>
#include <cstring>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapGlobalTileGridMaps, CMapGlobalTileGridMaps, CMapNode, 0)

namespace
{
// The game kinds whose builders take the global maps.
constexpr uint32 kGlobalMapsFeatureMask = 196;

// The longest side a map can have: each grid exports 16 samples per cell side, and no grid is more than
// kOrraMaxStoredGridSide cells a side. A stored size past it is damage, not a map.
constexpr int kGlobalMapMaxSide = 16 * kOrraMaxStoredGridSide;

// Sample count of a width x height map times bytesPerSample; -1 when a side is negative or the byte count does not
// fit an int (map files are outside data).
int64 GlobalMapByteCount(int width, int height, int bytesPerSample)
{
	if (width < 0 || height < 0)
		return -1;
	const int64 samples = int64(width) * int64(height);
	return samples > INT_MAX / bytesPerSample ? -1 : samples * bytesPerSample;
}

int ByteDistanceFrom128(uint8 value)
{
	return std::abs(int(value) - 128);
}

// Copies a stored three-byte-per-sample array into four bytes per sample, reading only what the array holds.
void ExpandFlowValues(const CUtlVector<uint8>& stored, int64 samples, uint8* out)
{
	const int64 available = stored.Count();
	for (int64 s = 0; s < samples; ++s)
	{
		for (int64 b = 0; b < 3; ++b)
		{
			const int64 index = s * 3 + b;
			out[s * 4 + b] = index < available ? stored[int(index)] : 0;
		}
		out[s * 4 + 3] = 0;
	}
}
} // namespace

void FreeGlobalTileGridMapsData(GlobalTileGridMapsData_t* data)
{
	if (!data)
		return;
	delete[] data->m_pOpacity;
	delete[] data->m_pFlow;
	delete[] data->m_pFogFlow;
	data->m_pOpacity = nullptr;
	data->m_pFlow = nullptr;
	data->m_pFogFlow = nullptr;
}

// Identity ---------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapGlobalTileGridMaps::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapGlobalTileGridMaps", "CMapNode", &CreateMapNodeOfType<CMapGlobalTileGridMaps>);
	return s_Info;
}

static CMapClassRegistration s_GlobalTileGridMapsRegistration(&CMapGlobalTileGridMaps::GetClassInfo);

bool CMapGlobalTileGridMaps::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapGlobalTileGridMaps") == 0;
}

CMapGlobalTileGridMaps* CMapGlobalTileGridMaps::Create(CMapNode* parent)
{
	CMapDoc* doc = parent ? parent->GetMapDoc() : nullptr;
	if (!doc)
		return nullptr;
	CMapGlobalTileGridMaps* node = dynamic_cast<CMapGlobalTileGridMaps*>(CreateMapNodeElement(
		GetStaticTypeSymbol(), nullptr, doc->GetFileId(), "mapdoclib/mapglobaltilegridmaps", 193));
	if (node)
		doc->AddObject(node, parent);
	return node;
}

// Lifetime ---------------------------------------------------------------------------------------------------------

CMapGlobalTileGridMaps::~CMapGlobalTileGridMaps()
{
	m_OpacityValues.Purge();
	m_FlowMapValues.Purge();
	m_FogFlowMapValues.Purge();
}

void CMapGlobalTileGridMaps::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	AddExternalAttribute("width", AT_INT, &m_nWidth);
	AddExternalAttribute("height", AT_INT, &m_nHeight);
	AddExternalAttribute("opacityValues", AT_UINT8_ARRAY, &m_OpacityValues);
	AddExternalAttribute("flowMapValues", AT_UINT8_ARRAY, &m_FlowMapValues);
	AddExternalAttribute("fogFlowMapValues", AT_UINT8_ARRAY, &m_FogFlowMapValues);
}

void CMapGlobalTileGridMaps::CopyFrom(CMapNode* other, int32 flags)
{
	if (other && other != this && other->IsKindOfMapClass("CMapGlobalTileGridMaps"))
	{
		const CMapGlobalTileGridMaps* source = static_cast<const CMapGlobalTileGridMaps*>(other);
		SetSize(source->m_nWidth, source->m_nHeight);
		CDmArrayRef<uint8> opacity(CDmElement::FindAttribute("opacityValues"));
		opacity.CopyArray(source->m_OpacityValues.Base(), source->m_OpacityValues.Count());
	}
	CMapNode::CopyFrom(other, flags);
}

// Merging ----------------------------------------------------------------------------------------------------------

void CMapGlobalTileGridMaps::SetSize(int width, int height)
{
	SetValue("width", width);
	SetValue("height", height);
}

void CMapGlobalTileGridMaps::MergeOpacity(int width, int height, const uint8* values)
{
	const int64 count = GlobalMapByteCount(width, height, 1);
	if (count < 0 || (count > 0 && !values))
		return;
	SetSize(width, height);
	CDmArrayRef<uint8> opacity(CDmElement::FindAttribute("opacityValues"));
	if (opacity.Count() == count)
	{
		for (int i = 0; i < int(count); ++i)
		{
			if (values[i] < opacity[i])
				opacity.Set(i, values[i]);
		}
		return;
	}
	opacity.SetCount(int(count));
	for (int i = 0; i < int(count); ++i)
		opacity.Set(i, values[i]);
}

void CMapGlobalTileGridMaps::MergeFlowValues(const char* attribute, int width, int height, const uint8* values)
{
	const int64 count = GlobalMapByteCount(width, height, 3);
	if (count < 0 || (count > 0 && !values))
		return;
	SetSize(width, height);
	CDmArrayRef<uint8> flow(CDmElement::FindAttribute(attribute));
	if (flow.Count() == count)
	{
		for (int i = 0; i < int(count); i += 3)
		{
			// The two direction bytes keep the stronger deflection from the centre, the amount the larger value.
			for (int b = 0; b < 2; ++b)
			{
				if (ByteDistanceFrom128(values[i + b]) > ByteDistanceFrom128(flow[i + b]))
					flow.Set(i + b, values[i + b]);
			}
			if (values[i + 2] > flow[i + 2])
				flow.Set(i + 2, values[i + 2]);
		}
		return;
	}
	flow.SetCount(int(count));
	for (int i = 0; i < int(count); ++i)
		flow.Set(i, values[i]);
}

void CMapGlobalTileGridMaps::MergeFlowMap(int width, int height, const uint8* values)
{
	MergeFlowValues("flowMapValues", width, height, values);
}

void CMapGlobalTileGridMaps::MergeFogFlowMap(int width, int height, const uint8* values)
{
	MergeFlowValues("fogFlowMapValues", width, height, values);
}

// Build data -------------------------------------------------------------------------------------------------------

bool CMapGlobalTileGridMaps::BuildGlobalTileGridMaps(void* out)
{
	GlobalTileGridMapsData_t* data = static_cast<GlobalTileGridMapsData_t*>(out);
	if (!data || !GetActiveGameConfig()->IsFeatureSetEnabled(kGlobalMapsFeatureMask))
		return false;
	data->m_nWidth = m_nWidth;
	data->m_nHeight = m_nHeight;
	// The size comes from the file: an empty size is no map, and a side that no export makes is refused before
	// anything is allocated for it. Each array is read only as far as it goes (a short one reads as zeros beyond
	// its end).
	const int64 samples = GlobalMapByteCount(m_nWidth, m_nHeight, 1);
	if (samples == 0)
		return false;
	if (samples < 0 || m_nWidth > kGlobalMapMaxSide || m_nHeight > kGlobalMapMaxSide)
	{
		Log_Warning(GetMapDocLogChannel(), "Global tile-grid maps '%s': the stored map has the unusable size %d x %d "
			"(at most %d a side); no maps are built\n", GetName(), m_nWidth, m_nHeight, kGlobalMapMaxSide);
		return false;
	}
	data->m_pOpacity = new uint8[size_t(samples)];
	data->m_pFlow = new uint8[size_t(samples) * 4];
	data->m_pFogFlow = new uint8[size_t(samples) * 4];
	const int64 opacityAvailable = m_OpacityValues.Count() < samples ? m_OpacityValues.Count() : samples;
	if (opacityAvailable > 0)
		std::memcpy(data->m_pOpacity, m_OpacityValues.Base(), size_t(opacityAvailable));
	std::memset(data->m_pOpacity + opacityAvailable, 0, size_t(samples - opacityAvailable));
	ExpandFlowValues(m_FlowMapValues, samples, data->m_pFlow);
	ExpandFlowValues(m_FogFlowMapValues, samples, data->m_pFogFlow);
	return true;
}
