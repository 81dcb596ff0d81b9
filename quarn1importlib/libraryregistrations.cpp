/*
 * Registers the library's fixed resource manifests during static initialisation and owns the
 * memory pools for compiled map records. Each manifest is a function-local static that ties a list
 * of resource names to a description, and a ManifestRegistration_t object hands that description
 * to the framework in its constructor. GetCompiledMapPool gives out the shared pools by index. No
 * call is needed to register anything, but the unit has to be linked into the program.
 */
#include <quarn1importlib/libraryregistrations.h>

#include <appframework/resourcemanifests.h>

namespace
{
// A manifest of fixed resource names: one list of names, itself in a null-ended list of lists.
struct StaticManifest_t
{
	const char* const* m_Lists[2];
	ResourceManifestDesc_t m_Desc;
};

ResourceManifestDesc_t* MakeGridMaterialManifest()
{
	static const char* const s_Names[] = {"materials/tools/grid.zmat", nullptr};
	// The description points at the m_Lists of this same object, so the object must not be copied
	// or moved. As a static it stays in place for the whole run.
	static StaticManifest_t s_Manifest = {
	    {s_Names, nullptr}, {"GridMaterial", "tools", s_Manifest.m_Lists, __FILE__, __LINE__, false, false}};
	return &s_Manifest.m_Desc;
}

ResourceManifestDesc_t* MakeDetailPropTypesManifest()
{
	static const char* const s_Names[] = {"scripts/detail_prop_types.zdata", nullptr};
	static StaticManifest_t s_Manifest = {
	    {s_Names, nullptr}, {"DetailPropTypes", "tools", s_Manifest.m_Lists, __FILE__, __LINE__, false, false}};
	return &s_Manifest.m_Desc;
}

// Each description exists before the node that holds it is pushed.
struct ManifestRegistration_t
{
	explicit ManifestRegistration_t(ResourceManifestDesc_t* desc)
	{
		m_Node.m_pDesc = desc;
		// The framework gets the node's address, so a registration object has to live as long as
		// the program, as the namespace statics below do.
		AddResourceManifestNode(&m_Node);
	}
	ResourceManifestNode_t m_Node;
};

// Statics of one unit are constructed in the order they are written, so the order of these three
// lines is the order of registration.
const ManifestRegistration_t s_ToolMaterials(BuildToolMaterialManifest());
const ManifestRegistration_t s_GridMaterial(MakeGridMaterialManifest());
const ManifestRegistration_t s_DetailPropTypes(MakeDetailPropTypesManifest());

struct CompiledMapPools_t
{
	// Indexed by CompiledMapPool_t, so entries and enum must keep the same order: element 0 serves
	// records of 40 bytes, element 1 of 12 and element 2 of 4.
	CUtlMemoryPool m_Pools[COMPILED_MAP_POOL_COUNT] = {
	    CUtlMemoryPool(40, 256, CUtlMemoryPool::GROW_FAST, 0, "compiled map records of 40 bytes"),
	    CUtlMemoryPool(12, 1024, CUtlMemoryPool::GROW_FAST, 0, "compiled map records of 12 bytes"),
	    CUtlMemoryPool(4, 2048, CUtlMemoryPool::GROW_FAST, 0, "compiled map records of 4 bytes"),
	};
};
CompiledMapPools_t s_CompiledMapPools;
} // namespace

// Does nothing when run. A call to it makes the linker take this unit out of a static library, and
// the registrations above come with it.
void LinkImportLibraryRegistrations() {}

ResourceManifestDesc_t* BuildToolMaterialManifest(const char*)
{
	// The materials the tool renderer draws its helpers with.
	static const char* const s_Names[] = {"materials/tools/wireframe_vertex_color.zmat", nullptr};
	static StaticManifest_t s_Manifest = {
	    {s_Names, nullptr}, {"ToolMaterials", "tools", s_Manifest.m_Lists, __FILE__, __LINE__, false, false}};
	return &s_Manifest.m_Desc;
}

CUtlMemoryPool& GetCompiledMapPool(CompiledMapPool_t pool)
{
	// Precondition: pool is below COMPILED_MAP_POOL_COUNT.
	return s_CompiledMapPools.m_Pools[pool];
}
