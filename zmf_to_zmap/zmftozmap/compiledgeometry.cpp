// The compiled-map geometry pass: displacement blend lists, then the world's meshes from the compiled faces.
#include "compiledgeometry.h"

#include "compiledfaces.h"

#include <zmftozmap/solidwater.h>
#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/logging.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1importlib/importsettings.h>

#include <unordered_map>
#include <vector>

bool FindCompiledDetailLump(const void** data, int32* size)
{
	*data = nullptr;
	*size = 0;
	const GameLumpHandle handle = CompiledMapReader::FindGameLump(COMPILED_GAME_LUMP_DETAIL);
	if (handle == CompiledMapReader::InvalidGameLumpHandle())
		return false;
	*data = CompiledMapReader::GetGameLumpData(handle);
	*size = CompiledMapReader::GetGameLumpSize(handle);
	return true;
}

namespace
{
// The water answers of one collection by material name: a map's faces share a few hundred materials, and each answer
// opens and parses the old material file.
struct WaterAnswers_t
{
	const CZMFtoZMAP* m_pConverter;
	std::unordered_map<const char*, bool> m_Known;

	static bool IsWater(const char* material, void* context)
	{
		WaterAnswers_t& answers = *static_cast<WaterAnswers_t*>(context);
		const auto known = answers.m_Known.find(material);
		if (known != answers.m_Known.end())
			return known->second;
		const bool water = answers.m_pConverter->IsOldMaterialShader(material, "Water");
		answers.m_Known.emplace(material, water);
		return water;
	}
};
} // namespace

void CollectCompiledWaterBrushes(CZMFtoZMAP& converter)
{
	int faceCount = 0, texInfoCount = 0, texDataCount = 0, listCount = 0, indexCount = 0;
	const CompiledFace_t* faces = CompiledMapReader::GetLump<CompiledFace_t>(COMPILED_LUMP_FACES, &faceCount);
	const CompiledTexInfo_t* texInfos =
		CompiledMapReader::GetLump<CompiledTexInfo_t>(COMPILED_LUMP_TEXTURE_INFO, &texInfoCount);
	const CompiledTexData_t* texData =
		CompiledMapReader::GetLump<CompiledTexData_t>(COMPILED_LUMP_TEXTURE_DATA, &texDataCount);
	const CompiledFaceBrushList_t* lists =
		CompiledMapReader::GetLump<CompiledFaceBrushList_t>(COMPILED_LUMP_FACE_BRUSHES, &listCount);
	const uint16* indices = CompiledMapReader::GetLump<uint16>(COMPILED_LUMP_BRUSH_INDICES, &indexCount);

	// One cleaned name per texture-data record, shared by its faces; the names must outlive the records that point at
	// them, and a face without a brush list names no brush.
	std::vector<CUtlString> names(static_cast<size_t>(texDataCount > 0 ? texDataCount : 0));
	std::vector<bool> cleaned(names.size(), false);
	const CUtlString unnamed = CleanCompiledMaterialName(nullptr);
	CUtlVector<CompiledFaceBrushes_t> records;
	records.EnsureCapacity(faceCount);
	for (int face = 0; face < faceCount; ++face)
	{
		CompiledFaceBrushes_t& record = records[records.AddToTail()];
		const int texInfo = faces[face].m_nTexInfo;
		const int data = (texInfo >= 0 && texInfo < texInfoCount) ? texInfos[texInfo].m_nTexData : -1;
		if (data >= 0 && data < texDataCount)
		{
			if (!cleaned[data])
			{
				names[data] = CleanCompiledMaterialName(
					CompiledMapReader::GetCompiledMapString(texData[data].m_nNameStringIndex));
				cleaned[data] = true;
			}
			record.m_pMaterial = names[data].Get();
		}
		else
		{
			record.m_pMaterial = unnamed.Get();
		}
		if (face < listCount)
		{
			record.m_nBrushCount = lists[face].m_nCount;
			record.m_nFirst = lists[face].m_nFirst;
		}
	}
	CUtlVector<int32> brushList;
	brushList.EnsureCapacity(indexCount);
	for (int i = 0; i < indexCount; ++i)
		brushList.AddToTail(indices[i]);
	WaterAnswers_t answers{&converter, {}};
	CollectWaterBrushIndices(records.Base(), records.Count(), brushList.Base(), brushList.Count(),
		&WaterAnswers_t::IsWater, &answers, converter.m_WaterBrushes);
}

void CZMFtoZMAP::ConvertCompiledMapGeometry(CMapNode* world)
{
	const int mode = GetMapMode();
	if (mode != 1 && mode != 3)
		return;
	if (m_bReferencedMap && ShouldMergeInstances())
		return;

	// The lists are indexed by the displacement records of this map's compiled map, so a map starts them afresh.
	m_CompiledDispBlendLists.RemoveAll();
	int dispCount = 0, blendCount = 0;
	const CompiledDispInfo_t* disps = CompiledMapReader::GetLump<CompiledDispInfo_t>(COMPILED_LUMP_DISPLACEMENTS, &dispCount);
	const CompiledDispBlendRecord_t* blends = CompiledMapReader::GetDispBlendRecords(&blendCount);
	int readPosition = 0;
	for (int i = 0; i < dispCount; ++i)
	{
		CUtlVector<CompiledDispBlendRecord_t>& list = m_CompiledDispBlendLists[m_CompiledDispBlendLists.AddToTail()];
		if (!(disps[i].Flags() & COMPILED_DISP_FLAG_HAS_BLEND))
			continue;
		const int32 power = disps[i].Power() & 0x1f;
		if (power < kCompiledMinDispPower || power > kCompiledMaxDispPower)
		{
			Log_Warning(LOG_ZMFTOZMAP, "Compiled displacement %d has power %d; only powers 2 to 4 are converted\n", i,
			            power);
			continue;
		}
		const int side = (1 << power) + 1;
		const int wanted = side * side;
		// The table may hold fewer records than the displacements ask for: take only what is there.
		const int take = blendCount - readPosition < wanted ? blendCount - readPosition : wanted;
		for (int k = 0; k < take; ++k)
			list.AddToTail(blends[readPosition + k]);
		readPosition += take;
	}

	BuildMeshesFromCompiledFaces(world);

	if (!world)
		return;
	if (CMapMesh* mesh = dynamic_cast<CMapMesh*>(world))
		mesh->RemoveBadFaces();
	for (int32 i = 0; i < world->GetChildCount(); ++i)
		RemoveBadFacesRecursive(*this, world->GetChild(i));
}
