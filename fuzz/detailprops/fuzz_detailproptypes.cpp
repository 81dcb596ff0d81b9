// "scripts/detail_prop_types.zdata" text through the type file manager, then each type it gives placed on a small
// surface (two triangles of ten square feet, corner layer values that vary). Types whose counts would make a slow
// input but stay under the surface limit are loaded and not placed; those past the limit take the refusing path.
#include <toolutils2/detailprops/detailproptypezdata.h>
#include <toolutils2/detailprops/surfacepoints.h>

#include <appframework/moduleexports.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/logging.h>
#include <plinth0/threadpool.h>
#include <schemasystem/schemasystem.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
struct Harness_t
{
	Harness_t()
	{
		LoggingSystem_PushLoggingState(false, true);
		InstallSchemaBindings("SchemaSystem_001", SchemaSystem());
		m_pPool = CreateThreadPool(2);
		const Vector p[4] = {Vector(0, 0, 0), Vector(36, 0, 0), Vector(36, 40, 8), Vector(0, 40, 0)};
		for (int corner : {0, 1, 2, 0, 2, 3})
		{
			m_Surface.m_Positions.AddToTail(p[corner]);
			DetailPropCornerAttributes_t a;
			a.m_flLayers[0] = corner * 0.25f;
			a.m_flLayers[1] = 1.0f - corner * 0.2f;
			a.m_flLayers[2] = 0.5f;
			a.m_flLayers[3] = corner == 2 ? 1.0f : 0.0f;
			a.m_vTexCoord = Vector2D(p[corner].x / 36.0f, p[corner].y / 40.0f);
			a.m_flPlacementScalar = corner == 3 ? 0.5f : 1.0f;
			m_Surface.m_CornerAttributes.AddToTail(a);
		}
	}
	IThreadPool* m_pPool;
	DetailPropGeometryGroup_t m_Surface;
};

// Ten square feet: up to 20,000 points per type are placed, and a density past the surface limit is refused.
bool Placeable(float density)
{
	return !(density * 10.0f > 20000.0f) || density * 10.0f > float(kMaxDetailPropSurfacePoints);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Harness_t s_Harness;
	const std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 root;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&root, &error, text.c_str()))
		return 0;

	CResourceHandleTable service;
	CResourceNameTyped name;
	name.SetName(kDetailPropTypesFileName);
	ResourceHandle_t file = service.FindOrCreateResourceHandle(name, 0);
	service.SetResourceState(file, RESOURCE_STATE_LOADED);
	service.SetResourceKV3Data(file, &root);
	CDetailPropTypeZData types(&service);
	types.AddFile(file);

	DetailPropGeometryGroup_t& surface = s_Harness.m_Surface;
	int layer = 0;
	types.ForEachRecord([&](int32, const CDetailPropType* type) {
		if (!Placeable(type->m_flDensity))
			return;
		surface.m_Types.RemoveAll();
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{type, layer, "fuzzed"});
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{type, (layer + 2) & 3, "fuzzed"});
		layer = (layer + 1) & 3;
		CUtlVector<DetailPropModelPoints_t> results;
		DetailPropSampleCache_t cache;
		ComputeDetailPropsForSurface(int32(size), nullptr, &cache, surface, results, s_Harness.m_pPool);
		if (results.Count() != 2 * type->m_Models.Count())
			__builtin_trap();
	});
	// A reload notice rebuilds from the same data.
	for (IZDataResourceListener* listener : service.GetListeners(kDetailPropTypesFileName))
		listener->OnResourceChanged(file);
	surface.m_Types.RemoveAll();
	return 0;
}
