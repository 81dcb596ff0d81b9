// Old solids as mesh nodes: the sides that stay, their polygons with texture coordinates, and the displacements
// laid on them.
#include <zmftozmap/zmftozmap.h>
#include <zmftozmap/dispcoreinfo.h>
#include <zmftozmap/dispquadrants.h>
#include <zmftozmap/solidfilter.h>
#include <zmftozmap/solidsides.h>

#include "compiledfaces.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <mathlib/winding.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/importsettings.h>

namespace
{
constexpr const char* SOLID_BRUSH_EXCLUSION_LIST = "import_scripts/quarn1import_map_brushexclusionlist.txt";
} // namespace

// Returns the member list itself, not a copy, so a later call for another document refills what
// the caller still refers to. The flag is set whatever the read gave, so an empty result is kept
// and not read again for that document.
const CUtlVector<CUtlString>& CZMFtoZMAP::GetBrushExclusionList()
{
	// The list file is the same for every side of a map: read it once for each document, not once per side.
	if (!m_bBrushExclusionListRead || m_pBrushExclusionListDoc != m_pDoc)
	{
		ReadSolidImportList(SOLID_BRUSH_EXCLUSION_LIST, "GAME", m_BrushExclusionList);
		m_pBrushExclusionListDoc = m_pDoc;
		m_bBrushExclusionListRead = true;
	}
	return m_BrushExclusionList;
}

// Only logs, and goes over every parsed side before the filter runs, so a faulty side is reported
// even if the filter would have dropped it. A null solid is reported as id 0.
void CZMFtoZMAP::ReportSolidSidesLeftOut(KeyValues* solid, const CUtlVector<SolidSide_t>& sides) const
{
	const char* map = m_pMapTree ? m_pMapTree->GetName() : "";
	const int solidId = solid ? solid->GetInt("id", 0) : 0;
	for (const SolidSide_t& side : sides)
	{
		if (side.m_eWindingFault == SOLID_WINDING_BAD_PLANE)
			Log_Warning(LOG_ZMFTOZMAP,
				"Map %s: side %d of solid %d is left out: its plane is no finite number or lies beyond the float "
				"range\n",
				map, side.m_nSideId, solidId);
		else if (side.m_eWindingFault == SOLID_WINDING_TOO_MANY_CORNERS)
			Log_Warning(LOG_ZMFTOZMAP, "Map %s: side %d of solid %d is left out: it would have more than %d corners\n",
				map, side.m_nSideId, solidId, MaxWindingPoints - 4);
	}
}

// Gives null when the mode takes compiled geometry only, when no side is kept, or when the mesh
// cannot be made. The mesh returned is not in the document yet.
CMapMesh* CZMFtoZMAP::ConstructSolid(KeyValues* solid, bool inEntity)
{
	const int mode = GetMapMode();
	if (mode == SOLID_MAP_MODE_COMPILED_ONLY)
		return nullptr;

	CUtlVector<SolidSide_t> sides;
	CUtlVector<CCoreDispInfo*> displacements;
	int displacementCount = 0;
	// The two lists run in parallel: displacements[i] belongs to sides[i]. From here on the
	// displacements must be freed, so any new early return has to free them first.
	ParseSolidSides(solid, sides, displacements, &displacementCount);
	ReportSolidSidesLeftOut(solid, sides);

	SolidSideFilter_t filter;
	filter.m_nMapMode = mode;
	filter.m_bInEntity = inEntity;
	if (mode == SOLID_MAP_MODE_USE_COMPILED)
	{
		// One side with the water shader marks the whole solid; the mark goes to the filter and
		// later sets "visexclude" on the mesh.
		for (const SolidSide_t& side : sides)
		{
			if (IsOldMaterialShader(side.m_Material.Get(), "Water"))
			{
				filter.m_bWaterSolid = true;
				break;
			}
		}
	}
	if (IsImportModBrix())
		filter.m_pExclusionList = &GetBrushExclusionList();

	CUtlVector<int> kept;
	CMapMesh* mesh = nullptr;
	if (SelectSolidSides(sides, displacementCount > 0, filter, kept) && kept.Count() > 0)
	{
		CUtlVector<SolidSide_t> keptSides;
		CUtlVector<CCoreDispInfo*> keptDisplacements;
		keptSides.EnsureCapacity(kept.Count());
		keptDisplacements.EnsureCapacity(kept.Count());
		for (int index : kept)
		{
			// Both lists are packed with the same index to stay parallel: kept sides 0, 2 and 5
			// become entries 0, 1 and 2 in each. Only the pointers are copied; the full list still
			// owns the displacements.
			keptSides.AddToTail(sides[index]);
			keptDisplacements.AddToTail(displacements[index]);
		}
		// With a displacement anywhere on the solid, only displaced sides become faces: a box with
		// one displaced side gives that side and drops the other five.
		mesh = BuildMeshFromSolidSides(keptSides, keptSides.Count(), keptDisplacements.Base(), displacementCount > 0);
		if (mesh)
		{
			if (displacementCount > 0)
				m_DisplacementMeshes.AddToTail(mesh);
			if (filter.m_bWaterSolid)
				mesh->SetAttributeValueFromString("visexclude", "1");
			mesh->CenterPivotOnMesh();
			mesh->RemoveBadFaces();
		}
	}
	// Must come after the mesh is built, because the kept list points at the same objects.
	FreeSolidDisplacements(displacements);
	return mesh;
}

// The displacements array may be null; otherwise it needs an entry, possibly null, for each side
// read.
CMapMesh* CZMFtoZMAP::BuildMeshFromSolidSides(const CUtlVector<SolidSide_t>& sides, int sideCount,
	CCoreDispInfo* const* displacements, bool displacementSidesOnly)
{
	CUtlVector<TexturePlanePolygon_t> polygons;
	bool blended = false;
	const int count = sideCount < sides.Count() ? sideCount : sides.Count();
	for (int i = 0; i < count; ++i)
	{
		const SolidSide_t& side = sides[i];
		CCoreDispInfo* disp = displacements ? displacements[i] : nullptr;
		if (side.m_Winding.IsEmpty() || (displacementSidesOnly && !disp))
			continue;

		const char* oldMaterial = side.m_Material.Get();
		float invWidth = 1.0f, invHeight = 1.0f;
		// These factors scale the texture coordinates below: with a width factor of 1/512, a
		// coordinate of 256 becomes 0.5.
		GetMappingDimensionsForZMTCached(oldMaterial, invWidth, invHeight);
		TexturePlanePolygon_t polygon;
		polygon.m_Material = GetNewMaterialPath(oldMaterial);
		polygon.m_nDisplacementPower = 0;
		const Vector u = side.UAxis();
		const Vector v = side.VAxis();
		// The mesh winds its faces the other way round from the old map's sides.
		for (int k = side.m_Winding.Count() - 1; k >= 0; --k)
		{
			const Vector& position = side.m_Winding[k];
			TexturePlaneVertex_t& vertex = polygon.m_Vertices[polygon.m_Vertices.AddToTail()];
			vertex.m_vPosition = position;
			vertex.m_vTexcoord = Vector2D(SolidSideTexcoord(position, u, side.m_flUScale, side.m_UAxis[3]) * invWidth,
				SolidSideTexcoord(position, v, side.m_flVScale, side.m_VAxis[3]) * invHeight);
		}
		// Runs once the corners have their texture coordinates, so each one left keeps its own;
		// fewer than three make no face.
		RemoveDegenerateCorners(polygon.m_Vertices);
		if (polygon.m_Vertices.Count() <= 2)
			continue;
		const bool fourWayBlend = IsOldMaterialShader(oldMaterial, "Lightmapped_4WayBlend");
		// The polygon is moved into the list, so only the stored element may be used after this.
		// The reference holds for this round only, as the next append can move the list's memory.
		TexturePlanePolygon_t& added = polygons[polygons.AddToTail(static_cast<TexturePlanePolygon_t&&>(polygon))];
		ApplySideDisplacement(side, disp, added, fourWayBlend);
		// One multiblend side is enough to give the whole mesh the extra tint and blend flags.
		if (disp && disp->IsMultiblend())
			blended = true;
	}

	// Made outside any file: the node walk places it in the document.
	CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	if (!mesh)
		return nullptr;
	mesh->SetTileMeshFlag(false);
	const int32 flags = MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD | MAPMESH_CONSTRUCT_BLEND |
		(blended ? MAPMESH_CONSTRUCT_TINT | MAPMESH_CONSTRUCT_BLEND1 : 0);
	mesh->ConstructFromTexturePlanePolygons(polygons, flags);
	return mesh;
}

void CZMFtoZMAP::ApplySideDisplacement(const SolidSide_t& side, CCoreDispInfo* displacement,
	TexturePlanePolygon_t& polygon, bool fourWayBlend)
{
	// Leaving here keeps the polygon as the flat side, with the displacement power of 0 set by the
	// caller.
	if (!displacement || !SetDisplacementBaseFromSide(side, displacement))
		return;
	ExtractDisplacementQuadrants(&polygon, displacement, fourWayBlend);
}
