// The engine services of the tool renderer are reached through process-wide pointers, filled from a factory of
// application systems by asking each system for its render face.
#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/textlayout.h>
#include <toolrenderutils/toolmaterialsystem.h>

#include <rendertestsupport/fakemeshsystem.h>
#include <rendertestsupport/renderservicesfixture.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// An application system that answers QueryInterface only with the face given.
class CRenderServicesTestSystem final : public CBaseAppSystem<IAppSystem>
{
public:
	// Both pointers are kept without copying what they point to, so the version string and the
	// face must outlive this object. Here they are literals and file-scope objects.
	CRenderServicesTestSystem(const char* version, void* face) : m_pVersion(version), m_pFace(face) {}
	void* QueryInterface(const char* name) override
	{
		return name && !std::strcmp(name, m_pVersion) ? m_pFace : nullptr;
	}

private:
	const char* m_pVersion;
	void* m_pFace;
};

rendertest::CRecordingSceneSystem g_RenderServicesScene;
// The face travels as void*, which drops its type. The cast to ISceneSystem* has to come first so
// that the stored address is that of the interface the receiver will read it as.
CRenderServicesTestSystem g_RenderServicesSceneApp(SCENE_SYSTEM_INTERFACE_VERSION,
	static_cast<ISceneSystem*>(&g_RenderServicesScene));
rendertest::CFakeMeshSystem g_RenderServicesMesh;
// A material system without a render face.
CRenderServicesTestSystem g_RenderServicesMaterialApp("ZMaterialSystem2_001", nullptr);

// Each system is handed out as its IAppSystem base, because the caller gets a bare void* and asks
// that base for the render face. An unknown name gives null and IFACE_FAILED, and rc may be null.
void* RenderServicesFactory(const char* name, int* rc)
{
	void* result = nullptr;
	if (!std::strcmp(name, SCENE_SYSTEM_INTERFACE_VERSION))
		result = static_cast<IAppSystem*>(&g_RenderServicesSceneApp);
	else if (!std::strcmp(name, MESH_SYSTEM_INTERFACE_VERSION))
		result = static_cast<IAppSystem*>(&g_RenderServicesMesh);
	else if (!std::strcmp(name, "ZMaterialSystem2_001"))
		result = static_cast<IAppSystem*>(&g_RenderServicesMaterialApp);
	if (rc)
		*rc = result ? IFACE_OK : IFACE_FAILED;
	return result;
}
} // namespace

TEST(RenderServices, ConnectFillsTheFacesTheSystemsHaveAndLeavesTheRestNull)
{
	// The service pointers are shared by the whole process, so the test clears whatever an earlier
	// one may have left.
	DisconnectToolRenderServices();
	EXPECT_EQ(ConnectToolRenderServices(nullptr), 0);
	// The result counts the faces found. Scene and mesh make 2; the material system is found but
	// answers QueryInterface with null, and the factory has no text layout at all.
	EXPECT_EQ(ConnectToolRenderServices(RenderServicesFactory), 2);
	EXPECT_EQ(GetSceneSystem(), &g_RenderServicesScene);
	EXPECT_EQ(GetMeshSystem(), &g_RenderServicesMesh);
	EXPECT_EQ(GetMaterialSystem(), nullptr);
	EXPECT_EQ(GetTextLayout(), nullptr);
	DisconnectToolRenderServices();
	EXPECT_EQ(GetSceneSystem(), nullptr);
}

TEST(RenderServices, TheRenderDeviceComesFromADeviceFactory)
{
	EXPECT_FALSE(ConnectToolRenderDevice(nullptr));
	EXPECT_EQ(GetRenderDevice(), nullptr);
	EXPECT_FALSE(ConnectToolRenderDevice(RenderServicesFactory)); // no "RenderDevice003" there
	// Without this check the comparison inside the scope could pass with null on both sides.
	ASSERT_NE(rendertest::LoadEmptyRenderDevice(), nullptr);
	{
		// The scope connects the device and its own scene system, and its end sets both pointers
		// back to null, as the last two checks show.
		rendertest::CScopedRenderServices services;
		EXPECT_EQ(GetRenderDevice(), rendertest::LoadEmptyRenderDevice());
		EXPECT_EQ(GetSceneSystem(), &services.Scene());
	}
	EXPECT_EQ(GetRenderDevice(), nullptr);
	EXPECT_EQ(GetSceneSystem(), nullptr);
}
