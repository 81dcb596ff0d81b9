// The image plane: its rectangle and bounds, its description, opacity and path fields, loading a picture through
// the host's hook into a texture, the rectangle's buffers, and its draw.
#include "docrenderview.h"
#include "mapdoctestsupport.h"

#include <bitmap/floatbitmap.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/transform/imageplanenode.h>
#include <mathlib/vmatrix.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Gives the image plane a recording device and load hooks that supply a picture without decoding a
// file. A path set on the plane goes to the hook, which fills a bitmap; its texels reach the
// device as the bytes of a texture, while the rectangle reaches it as a vertex and an index
// buffer. Device and hook are set through free functions and outlast a single plane, so the
// fixture resets both around each test and destroys the document while the device is still
// installed. g_LastHookPath tells which path a hook was given, and has to be cleared before
// checking that none was called.
struct ImagePlaneTexture_t
{
	std::string m_Name;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nMips = 0;
	ImageFormat m_Format = IMAGE_FORMAT_UNKNOWN;
	std::vector<uint8> m_Pixels;
	// The creator's reference is the first one. Zero means that the plane has let go, though the
	// record itself stays readable.
	int m_nRefs = 1;
};
// What a buffer was created with and what was last written into it; the bytes and the fill context
// stay empty until FillBuffer runs.
struct ImagePlaneBuffer_t
{
	bool m_bIndex = false;
	int32 m_nCount = 0;
	int32 m_nElementSize = 0;
	std::string m_Name;
	std::string m_Group;
	std::string m_FillContext;
	std::vector<uint8> m_Bytes;
};

namespace
{
// Keeps every texture and buffer it made, with what was written into them.
class CRecordingImagePlaneDevice : public IImagePlaneRenderDevice
{
public:
	// The device owns each record it made and frees them here alone, so a test can still look at a
	// texture or buffer after the plane has dropped it.
	~CRecordingImagePlaneDevice()
	{
		for (ImagePlaneTexture_t* t : m_Textures)
			delete t;
		for (ImagePlaneBuffer_t* b : m_Buffers)
			delete b;
	}
	ImagePlaneTexture_t* CreateTexture(const char* name, int32 width, int32 height, int32 mipCount, ImageFormat format,
		const void* pixels, int32 byteCount) override
	{
		// Filled by position, so the order of the values must follow the order of the struct's
		// fields. The pixels are copied, as the plane's own array need not outlast the call.
		auto* t = new ImagePlaneTexture_t{name, width, height, mipCount, format,
			std::vector<uint8>(static_cast<const uint8*>(pixels), static_cast<const uint8*>(pixels) + byteCount), 1};
		m_Textures.push_back(t);
		return t;
	}
	void AddTextureRef(ImagePlaneTexture_t* texture) override { ++texture->m_nRefs; }
	// Lowers the count without deleting at zero, which lets a test read m_nRefs == 0 afterwards.
	void ReleaseTexture(ImagePlaneTexture_t* texture) override { --texture->m_nRefs; }
	ImagePlaneBuffer_t* CreateBuffer(bool index, int32 count, int32 size, const char* name, const char* group) override
	{
		auto* b = new ImagePlaneBuffer_t{index, count, size, name, group, "", {}};
		m_Buffers.push_back(b);
		m_Live.push_back(b);
		return b;
	}
	// Leaves the record in m_Buffers; a buffer that is not in m_Live is passed over without
	// effect.
	void DestroyBuffer(ImagePlaneBuffer_t* buffer) override { std::erase(m_Live, buffer); }
	void FillBuffer(const char* contextName, ImagePlaneBuffer_t* buffer, const void* data, int32 byteCount) override
	{
		buffer->m_FillContext = contextName;
		buffer->m_Bytes.assign(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + byteCount);
	}

	std::vector<ImagePlaneTexture_t*> m_Textures;
	std::vector<ImagePlaneBuffer_t*> m_Buffers;
	// Kept in order of creation, which the tests use to tell the vertex buffer, made first, from
	// the index buffer.
	std::vector<ImagePlaneBuffer_t*> m_Live;
};

// A 2 x 1 picture: a red and a half-transparent blue texel. Records the path it was asked for.
std::string g_LastHookPath;
bool LoadTwoTexels(const char* fullPath, FloatBitMap_t* bitmap)
{
	g_LastHookPath = fullPath;
	bitmap->Init(2, 1);
	// Starts both texels as opaque black, so that just the channels that differ have to be set
	// below.
	bitmap->Clear(0.0f, 0.0f, 0.0f, 1.0f);
	bitmap->Pixel(0, 0, 0, FBM_ATTR_RED) = 1.0f;
	bitmap->Pixel(1, 0, 0, FBM_ATTR_BLUE) = 1.0f;
	bitmap->Pixel(1, 0, 0, FBM_ATTR_ALPHA) = 0.5f;
	return true;
}
// A file that decodes to a picture without texels.
bool LoadEmptyPicture(const char* fullPath, FloatBitMap_t* bitmap)
{
	g_LastHookPath = fullPath;
	// Differs from FailToLoad in that the load reports success; the plane itself has to notice
	// that there are no texels.
	bitmap->Init(0, 0);
	return true;
}
// Records the path even though it fails, so a test can tell a failed load from one that was never
// tried.
bool FailToLoad(const char* fullPath, FloatBitMap_t*)
{
	g_LastHookPath = fullPath;
	return false;
}
} // namespace

class ImagePlaneTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		SetImagePlaneRenderDevice(&m_Device);
		// No hook by default, so a test that sets paths for other reasons loads no picture.
		SetImagePlaneLoadImageHook(nullptr);
		g_LastHookPath.clear();
	}
	void TearDown() override
	{
		// Destroys the planes while the device is still installed, since they may hold textures
		// and buffers that it made.
		m_pDoc.reset();
		SetImagePlaneLoadImageHook(nullptr);
		SetImagePlaneRenderDevice(nullptr);
		MapDocTest::TearDown();
	}
	CImagePlaneNode* AddPlane(const char* name = "plane")
	{
		// The cast is unchecked and relies on the class name in the string making a
		// CImagePlaneNode.
		return static_cast<CImagePlaneNode*>(AddNode(name, nullptr, "CImagePlaneNode"));
	}

	CRecordingImagePlaneDevice m_Device;
};

TEST_F(ImagePlaneTest, NewPlaneIsAFlat256SquareWithFullOpacity)
{
	CImagePlaneNode* plane = AddPlane();
	EXPECT_EQ(plane->GetScales(), Vector(256.0f, 256.0f, 0.0f));
	EXPECT_FLOAT_EQ(plane->GetOpacityScale(), 1.0f);
	EXPECT_STREQ(plane->GetImageFileRelativePath(), "");
	EXPECT_TRUE(plane->IsAlwaysEditorOnly());
	EXPECT_TRUE(plane->IsEditorOnly());
	plane->SetOrigin(Vector(10.0f, 0.0f, 5.0f));
	// The bounds are brought up to date by hand after the origin or the scales change, before they
	// are read.
	plane->UpdateBounds(0);
	Vector mins, maxs;
	plane->GetLocalBoundsMinsMaxs(mins, maxs);
	EXPECT_EQ(mins, Vector(-128.0f, -128.0f, 0.0f));
	EXPECT_EQ(maxs, Vector(128.0f, 128.0f, 0.0f));
	// The world box is the local one moved by the origin: in x -128 + 10 = -118 and 128 + 10 =
	// 138, and z is 5 on both sides.
	plane->GetWorldBoundsMinsMaxs(mins, maxs);
	EXPECT_EQ(mins, Vector(-118.0f, -128.0f, 5.0f));
	EXPECT_EQ(maxs, Vector(138.0f, 128.0f, 5.0f));

	// A Z scale does not thicken the plane.
	plane->SetScales(Vector(64.0f, 32.0f, 50.0f));
	plane->UpdateBounds(0);
	plane->GetLocalBoundsMinsMaxs(mins, maxs);
	EXPECT_EQ(mins, Vector(-32.0f, -16.0f, 0.0f));
	EXPECT_EQ(maxs, Vector(32.0f, 16.0f, 0.0f));

	// Saved attributes, declared by construction.
	EXPECT_NE(plane->CDmElement::FindAttribute("m_ImageFileRelativePath"), nullptr);
	// The qualified name calls CDmElement's own lookup, whatever a derived class may declare under
	// the same name.
	EXPECT_NE(plane->CDmElement::FindAttribute("m_flOpacityScale"), nullptr);
	EXPECT_STREQ(plane->GetMapClassName(), "CImagePlaneNode");
	EXPECT_TRUE(plane->IsKindOfMapClass("CMapBox"));
	// The lookup by name ignores case, as the lower-case spelling shows.
	EXPECT_TRUE(plane->IsKindOfMapClassByName("cmapbox"));
}

TEST_F(ImagePlaneTest, DescriptionNamesTheFileAlone)
{
	struct Case_t
	{
		const char* m_pszPath;
		const char* m_pszDescription;
	};
	// Both kinds of slash separate folders, and what follows the last one is the file name. A path
	// that ends in a slash has no file name and is described like an empty path, without brackets.
	static const Case_t s_Cases[] = {
		{"materials/reference/floorplan.png", "ImagePlane (floorplan.png)"},
		{"materials\\reference\\side view.tga", "ImagePlane (side view.tga)"},
		{"plain.jpg", "ImagePlane (plain.jpg)"},
		{"", "ImagePlane"},
		{"materials/reference/", "ImagePlane"},
	};
	CImagePlaneNode* plane = AddPlane();
	for (const Case_t& c : s_Cases)
	{
		plane->SetImageFilePath(c.m_pszPath);
		EXPECT_STREQ(plane->GetDescription(), c.m_pszDescription) << c.m_pszPath;
	}
}

TEST_F(ImagePlaneTest, OpacityIsStoredUncheckedAndBoundInAllFourComponents)
{
	CImagePlaneNode* plane = AddPlane();
	EXPECT_TRUE(plane->SetAttributeValueFromString("Opacity", "3"));
	EXPECT_FLOAT_EQ(plane->GetOpacityScale(), 3.0f);
	for (float component : plane->GetRenderParameters().m_vOpacity)
		EXPECT_FLOAT_EQ(component, 3.0f);
	// Values outside 0 to 1 are kept on both sides: 3 above, and a negative one here.
	plane->SetOpacityScale(-0.5f);
	EXPECT_FLOAT_EQ(plane->GetOpacityScale(), -0.5f);
	CUtlString text;
	EXPECT_TRUE(plane->GetAttributeValueAsString("Opacity", &text));
	// Compared as a number, so the test does not depend on how many digits the text has.
	EXPECT_FLOAT_EQ(std::stof(text.Get()), -0.5f);

	const MapNodeExtraAttributeList_t* fields = plane->GetExtraAttributeList();
	ASSERT_NE(fields, nullptr);
	ASSERT_EQ(fields->m_nCount, 2);
	EXPECT_STREQ(fields->m_pDescriptors[0].m_pszName, "Image");
	EXPECT_EQ(fields->m_pDescriptors[0].m_EditorInfo.m_nVariableType, 5);
	EXPECT_STREQ(fields->m_pDescriptors[1].m_pszName, "Opacity");
	EXPECT_EQ(fields->m_pDescriptors[1].m_EditorInfo.m_nVariableType, 16);
}

TEST_F(ImagePlaneTest, ScalingRebuildsTheRectangleAndMovingDoesNot)
{
	CImagePlaneNode* plane = AddPlane();
	// Builds the rectangle once, so that the count read next is a baseline that already includes a
	// first build.
	plane->RebuildRenderBuffers();
	const int32 rebuilds = plane->GetRebuildCount();

	VMatrix move;
	SetIdentityVMatrix(move);
	// Row 0, column 3 holds the x part of the translation.
	move[0][3] = 40.0f;
	plane->DoTransform(move, 0);
	EXPECT_EQ(plane->GetOrigin(), Vector(40.0f, 0.0f, 0.0f));
	EXPECT_EQ(plane->GetRebuildCount(), rebuilds);

	VMatrix scale;
	VMatrixFromScale(scale, Vector(2.0f, 1.0f, 1.0f));
	plane->DoTransform(scale, 0x10 | 8);
	// Just x doubles, from 256 to 512; y keeps its 256 and z stays 0.
	EXPECT_EQ(plane->GetScales(), Vector(512.0f, 256.0f, 0.0f));
	EXPECT_EQ(plane->GetRebuildCount(), rebuilds + 1);
	const ImagePlaneVertex_t* v = plane->GetVertices();
	// Corners are relative to the plane's own centre, half of 512 and half of 256 away, although
	// the plane was moved before. This is why a move needs no rebuild and a change of scale does.
	EXPECT_FLOAT_EQ(v[0].m_vPosition[0], -256.0f);
	EXPECT_FLOAT_EQ(v[0].m_vPosition[1], 128.0f);
	EXPECT_FLOAT_EQ(v[2].m_vPosition[0], 256.0f);
	EXPECT_FLOAT_EQ(v[2].m_vPosition[1], -128.0f);
}

TEST_F(ImagePlaneTest, RegisteringLoadsThePictureThroughTheHookIntoATextureAndBuffers)
{
	CImagePlaneNode* plane = AddPlane();
	// Without a hook nothing is loaded.
	plane->SetImageFilePath("/absolute/reference.png");
	plane->RegisterRenderables(m_pDoc.get());
	EXPECT_EQ(plane->GetTexture(), nullptr);
	EXPECT_TRUE(m_Device.m_Textures.empty());

	SetImagePlaneLoadImageHook(&LoadTwoTexels);
	m_Device.m_Buffers.clear();
	// Forgets the buffers of the first registration, so that entries 0 and 1 below are those of
	// the second. If the plane destroys an old one later, it is no longer in this list and nothing
	// changes.
	m_Device.m_Live.clear();
	plane->RegisterRenderables(m_pDoc.get());
	EXPECT_EQ(g_LastHookPath, "/absolute/reference.png");
	ASSERT_EQ(m_Device.m_Textures.size(), 1u);
	const ImagePlaneTexture_t* texture = m_Device.m_Textures[0];
	EXPECT_EQ(plane->GetTexture(), texture);
	EXPECT_EQ(texture->m_Name, "DravikImagePlaneNode.ztex");
	EXPECT_EQ(texture->m_nWidth, 2);
	EXPECT_EQ(texture->m_nHeight, 1);
	EXPECT_EQ(texture->m_nMips, 1);
	EXPECT_EQ(texture->m_Format, IMAGE_FORMAT_BGRA8888);
	// Blue, green, red, alpha per texel.
	const std::vector<uint8> expected = {0, 0, 255, 255, 255, 0, 0, 128};
	ASSERT_EQ(texture->m_Pixels.size(), expected.size());
	// One step of tolerance, because an alpha of 0.5 is 127.5 in bytes and may become 127 or 128.
	for (size_t i = 0; i < expected.size(); ++i)
		EXPECT_NEAR(int(texture->m_Pixels[i]), int(expected[i]), 1) << i;
	EXPECT_EQ(plane->GetRenderParameters().m_pTexture, texture);

	// Registering rebuilt the rectangle's two buffers.
	ASSERT_EQ(m_Device.m_Live.size(), 2u);
	const ImagePlaneBuffer_t* vertices = m_Device.m_Live[0];
	const ImagePlaneBuffer_t* indices = m_Device.m_Live[1];
	EXPECT_EQ(vertices->m_Name, "DravikImagePlane_Verts");
	EXPECT_FALSE(vertices->m_bIndex);
	EXPECT_EQ(vertices->m_nCount, 4);
	// The size of one vertex in bytes; the copy into the typed corners below depends on it
	// matching ImagePlaneVertex_t.
	EXPECT_EQ(vertices->m_nElementSize, 56);
	EXPECT_EQ(vertices->m_Bytes.size(), 4u * 56u);
	EXPECT_EQ(vertices->m_FillContext, "CImagePlaneNode::RebuildRenderBuffers(341): ");
	EXPECT_EQ(indices->m_Name, "DravikImagePlane_Indices");
	EXPECT_TRUE(indices->m_bIndex);
	ASSERT_EQ(indices->m_Bytes.size(), 6u * 4u);
	uint32 order[6];
	// Copied into typed storage, as reading the bytes through a cast pointer would break the
	// language's aliasing rules.
	std::memcpy(order, indices->m_Bytes.data(), sizeof(order));
	// Two triangles that share the edge between corners 0 and 2 and run round the rectangle in the
	// same direction.
	EXPECT_EQ(std::vector<uint32>(order, order + 6), std::vector<uint32>({0, 1, 2, 2, 3, 0}));
	ImagePlaneVertex_t corners[4];
	std::memcpy(corners, vertices->m_Bytes.data(), sizeof(corners));
	// Each row is x, y, u, v. The corners go round from the one at -x, +y; v grows as y falls, so
	// the first row of the picture lies along the +y edge.
	const float expectedCorners[4][4] = {
		{-128.0f, 128.0f, 0.0f, 0.0f}, {128.0f, 128.0f, 1.0f, 0.0f}, {128.0f, -128.0f, 1.0f, 1.0f}, {-128.0f, -128.0f, 0.0f, 1.0f}};
	for (int i = 0; i < 4; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_FLOAT_EQ(corners[i].m_vPosition[0], expectedCorners[i][0]);
		EXPECT_FLOAT_EQ(corners[i].m_vPosition[1], expectedCorners[i][1]);
		EXPECT_FLOAT_EQ(corners[i].m_vTexCoord[0], expectedCorners[i][2]);
		EXPECT_FLOAT_EQ(corners[i].m_vTexCoord[1], expectedCorners[i][3]);
		EXPECT_FLOAT_EQ(corners[i].m_vNormal[0], 1.0f);
		EXPECT_FLOAT_EQ(corners[i].m_vTangent[1], 1.0f);
		EXPECT_FLOAT_EQ(corners[i].m_vTangent[3], 1.0f);
		EXPECT_EQ(corners[i].m_nColor, 0xffffffffu);
	}

	// A new path loads a new texture and drops the old one; a failing load keeps what there is.
	plane->SetImageFilePath("/absolute/other.png");
	// Setting the path loads at once, with no further registration, and the plane gives up its
	// single reference to the first texture.
	ASSERT_EQ(m_Device.m_Textures.size(), 2u);
	EXPECT_EQ(m_Device.m_Textures[0]->m_nRefs, 0);
	EXPECT_EQ(plane->GetTexture(), m_Device.m_Textures[1]);
	SetImagePlaneLoadImageHook(&FailToLoad);
	plane->SetImageFilePath("/absolute/missing.png");
	// The hook was asked, so the unchanged texture below is the result of the failure and not of a
	// skipped load.
	EXPECT_EQ(g_LastHookPath, "/absolute/missing.png");
	EXPECT_EQ(plane->GetTexture(), m_Device.m_Textures[1]);
	EXPECT_EQ(m_Device.m_Textures.size(), 2u);

	// A deleted plane keeps no texture.
	SetImagePlaneLoadImageHook(&LoadTwoTexels);
	plane->SetDeleted(true);
	// The hook would deliver a picture here. The null texture therefore comes from the deleted
	// state, not from a failed load, which would have kept the old texture.
	plane->ReloadImage(false);
	EXPECT_EQ(plane->GetTexture(), nullptr);
	EXPECT_EQ(m_Device.m_Textures[1]->m_nRefs, 0);
	plane->SetDeleted(false);
}

TEST_F(ImagePlaneTest, PathsAreStoredRelativeToTheContentSearchPathAndResolvedBack)
{
	const std::string content = MapPath("content_root");
	std::filesystem::create_directories(content + "/materials");
	// The content does not matter, since the hook decodes nothing; the file just has to exist for
	// the lookup to find it.
	WriteFile("content_root/materials/plan.png", "not really a picture");
	// The search path belongs to the global file system and outlives the test unless it is removed
	// again below.
	g_pFullFileSystem->AddSearchPath(content.c_str(), "CONTENT");
	SetImagePlaneLoadImageHook(&LoadTwoTexels);

	CImagePlaneNode* plane = AddPlane();
	plane->SetImageFilePath((content + "/materials/plan.png").c_str());
	EXPECT_STREQ(plane->GetImageFileRelativePath(), "materials/plan.png");
	// Compared as paths, element by element, so that a doubled separator makes no difference.
	EXPECT_EQ(std::filesystem::path(g_LastHookPath), std::filesystem::path(content + "/materials/plan.png"));

	// A relative path found on no search path loads nothing; a full path under none is kept as given.
	g_LastHookPath.clear();
	plane->SetImageFilePath("materials/absent.png");
	// Cleared just before, so an empty string proves that the hook was not called for the
	// unresolved path.
	EXPECT_TRUE(g_LastHookPath.empty());
	plane->SetImageFilePath("/elsewhere/plan.png");
	EXPECT_STREQ(plane->GetImageFileRelativePath(), "/elsewhere/plan.png");
	g_pFullFileSystem->RemoveSearchPath(content.c_str(), "CONTENT");

	// The copy of a plane takes path and opacity.
	CImagePlaneNode* copy = AddPlane("copy");
	// Differs from the 1 that a new plane starts with, so the copy can have got it from CopyFrom
	// alone.
	plane->SetOpacityScale(0.25f);
	copy->CopyFrom(plane, 0);
	EXPECT_STREQ(copy->GetImageFileRelativePath(), "/elsewhere/plan.png");
	EXPECT_FLOAT_EQ(copy->GetOpacityScale(), 0.25f);
}

// A relative path read from a map is looked up below the search path's folders only: ".." steps may move about
// inside a folder but never above it, even where a file of that name lies outside.
TEST_F(ImagePlaneTest, RelativePathsThatClimbAboveTheSearchPathLoadNothing)
{
	const std::string content = MapPath("content_root");
	std::filesystem::create_directories(content + "/materials");
	WriteFile("content_root/materials/plan.png", "inside");
	// Lies beside content_root, so "../outside.png" would lead to a real file; a refusal cannot be
	// put down to the file being absent.
	WriteFile("outside.png", "outside");
	g_pFullFileSystem->AddSearchPath(content.c_str(), "CONTENT");
	SetImagePlaneLoadImageHook(&LoadTwoTexels);
	CImagePlaneNode* plane = AddPlane();

	// Counting folders below the root explains the results: "materials/../../outside.png" goes 1,
	// 0, -1 and is refused, while "materials/../materials/plan.png" goes 1, 0, 1 and stays inside.
	// A backslash counts as a separator too.
	struct
	{
		const char* m_pszPath;
		bool m_bLoads;
	} const cases[] = {
		{"../outside.png", false},
		{"materials/../../outside.png", false},
		{"materials\\..\\..\\outside.png", false},
		{"./../outside.png", false},
		{"materials/../materials/plan.png", true},
		{"materials/./plan.png", true},
		{"materials/plan.png", true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pszPath);
		g_LastHookPath.clear();
		plane->SetImageFilePath(c.m_pszPath);
		// The path is stored as given even when it is refused; the check guards the load, not the
		// field.
		EXPECT_STREQ(plane->GetImageFileRelativePath(), c.m_pszPath);
		// The canonical form removes the "." and ".." steps, so the three spellings that load can
		// be compared with one path.
		if (c.m_bLoads)
			EXPECT_EQ(std::filesystem::weakly_canonical(g_LastHookPath),
				std::filesystem::weakly_canonical(content + "/materials/plan.png"));
		else
			EXPECT_EQ(g_LastHookPath, "");
	}
	g_pFullFileSystem->RemoveSearchPath(content.c_str(), "CONTENT");
}

TEST_F(ImagePlaneTest, APlaneDrawnInAViewIsPickedThroughItsBoxThere)
{
	CImagePlaneNode* plane = AddPlane();
	plane->SetOrigin(Vector(0.0f, 0.0f, 64.0f));
	// The importer's document hides editor-only nodes; shown here to be drawn.
	plane->SetVisible(true);
	CDocumentRenderView view(m_pDoc.get());
	plane->MarkRenderDirty(1);
	// Draws the plane into the view; the picks below meet what was drawn here, not the node's own
	// geometry.
	view.Update();
	ASSERT_FALSE(view.Lists(plane->GetToolRenderable(), RENDER_PRIM_TRIANGLES).empty());
	// Along +x through the pick box, off the faces' diagonals: its face at x = -8 is met 92 of the ray's 200 units
	// in, the one at x = 8 (back faces are not culled unless the renderable asks) 108 units in.
	SweptRay ray;
	ray.Init(Vector(-100, 3, 63), Vector(100, 3, 63));
	CHitTestContext pick(&view.Host(), ray, 0);
	plane->HitTest(&pick);
	ASSERT_EQ(pick.GetHitCount(), 2);
	std::vector<float> distances;
	for (const HitTestRecord_t& hit : pick.GetHits())
	{
		EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(plane));
		distances.push_back(hit.m_flDistance);
	}
	// Sorted, so the test does not depend on which face is reported first.
	std::sort(distances.begin(), distances.end());
	// Distances are fractions of the ray: 92 / 200 = 0.46 and 108 / 200 = 0.54.
	EXPECT_FLOAT_EQ(distances[0], 0.46f);
	EXPECT_FLOAT_EQ(distances[1], 0.54f);
	// Beside the box nothing is met; without a view nothing was drawn to meet.
	SweptRay beside;
	// At y = 20 the ray is outside the pick box, which ends at 8, but still within the rectangle's
	// 128. It runs level at z = 63, one unit below the plane, so it does not touch the rectangle
	// either.
	beside.Init(Vector(-100, 20, 63), Vector(100, 20, 63));
	CHitTestContext missed(&view.Host(), beside, 0);
	plane->HitTest(&missed);
	EXPECT_EQ(missed.GetHitCount(), 0);
	rendertest::CTestRenderHost elsewhere;
	CHitTestContext unseen(&elsewhere, ray, 0);
	plane->HitTest(&unseen);
	EXPECT_EQ(unseen.GetHitCount(), 0);
}

TEST_F(ImagePlaneTest, DrawingPicksByASmallBoxAndDrawsTheRectangleWithTheMaterial)
{
	CImagePlaneNode* plane = AddPlane();
	plane->SetOrigin(Vector(0.0f, 0.0f, 64.0f));
	// The plane is not registered in this test, so its buffers are made by hand before the draw
	// that refers to them.
	plane->RebuildRenderBuffers();
	rendertest::CScopedRenderServices services;
	rendertest::CTestRenderHost host;
	rendertest::CTestDrawing drawing(&host);
	// Read before the draw, so that the comparison afterwards shows each push matched by a pop,
	// whatever depth a new drawing starts with.
	const int transforms = drawing->GetTransformDepth();
	const int modes = drawing->GetRenderModeDepth();
	plane->Render(&drawing.Context());
	EXPECT_EQ(drawing->GetTransformDepth(), transforms);
	EXPECT_EQ(drawing->GetRenderModeDepth(), modes);
	EXPECT_EQ(drawing->GetPickingDepth(), 0);
	// The pick box: six shaded faces (twelve triangles) in mode 11, 8 units around the plane's origin, picking the
	// plane.
	const std::vector<CVertexListSceneObject*> faces = rendertest::ListsOfRenderMode(
		rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES), 11);
	ASSERT_EQ(faces.size(), 1u);
	const std::vector<ColoredVertex_t> vertices = rendertest::VerticesOf(faces[0]);
	// Twelve triangles of three vertices each, with no sharing between them.
	ASSERT_EQ(vertices.size(), 36u);
	// The vertices are already in world space: the plane's z of 64 less 8 gives 56.
	EXPECT_EQ(vertices[0].m_vPosition, Vector(-8.0f, -8.0f, 56.0f));
	Vector mins = vertices[0].m_vPosition, maxs = mins;
	for (const ColoredVertex_t& vertex : vertices)
	{
		for (int axis = 0; axis < 3; ++axis)
		{
			mins[axis] = std::min(mins[axis], vertex.m_vPosition[axis]);
			maxs[axis] = std::max(maxs[axis], vertex.m_vPosition[axis]);
		}
		// Shaded from (0x80, 0x10, 0x10): red stays eight times green, alpha whole.
		EXPECT_NEAR(vertex.m_Color[0], 8.0f * vertex.m_Color[1], 8.0f);
		// Green and blue both start at 0x10, so the same shade leaves them equal. The tolerance
		// for red is 8 because one step of rounding in green counts eight times there.
		EXPECT_EQ(vertex.m_Color[1], vertex.m_Color[2]);
		EXPECT_EQ(vertex.m_Color[3], 0xff);
	}
	EXPECT_EQ(maxs, Vector(8.0f, 8.0f, 72.0f));
	// The plane picks the twelve triangles; the scope's end closes its segment.
	ASSERT_EQ(faces[0]->GetPickSegments().Count(), 2);
	EXPECT_EQ(faces[0]->GetPickSegments()[0].m_pOwner, static_cast<IHitTestable*>(plane));
	EXPECT_EQ(faces[0]->GetPickSegments()[0].m_nFirstPrimitive, 0);
	EXPECT_EQ(faces[0]->GetPickSegments()[1].m_pOwner, nullptr);
	// A segment stores just its first primitive and runs until the next one starts, so this
	// ownerless entry at 12 ends the plane's range of 0 to 11.
	EXPECT_EQ(faces[0]->GetPickSegments()[1].m_nFirstPrimitive, 12);

	const ImagePlaneDraw_t& draw = plane->GetLastDraw();
	EXPECT_TRUE(draw.m_bDrawn);
	EXPECT_EQ(draw.m_nFlags, 0x1100000001ull);
	EXPECT_STREQ(draw.m_pszMaterial, "materials/tools/tools_imageplane.zmat");
	EXPECT_EQ(draw.m_nIndexCount, 6);
	EXPECT_EQ(draw.m_pVertexBuffer, plane->GetVertexBuffer());
	EXPECT_EQ(draw.m_pIndexBuffer, plane->GetIndexBuffer());
	// The rectangle's buffers are in the plane's own space, so the draw carries the origin in its
	// transform: row 2, column 3 is z.
	EXPECT_FLOAT_EQ(draw.m_Transform[2][3], 64.0f);
	EXPECT_FLOAT_EQ(draw.m_vBoundsMaxs.x, 128.0f);
}

TEST_F(ImagePlaneTest, AnEmptyPictureMakesNoTextureAndKeepsTheLastOne)
{
	CImagePlaneNode* plane = AddPlane();
	// A first load of an empty picture makes nothing.
	SetImagePlaneLoadImageHook(&LoadEmptyPicture);
	plane->SetImageFilePath("/absolute/empty.png");
	plane->RegisterRenderables(m_pDoc.get());
	EXPECT_EQ(g_LastHookPath, "/absolute/empty.png");
	// The hook returned true, so it is the lack of texels that prevents the texture.
	EXPECT_EQ(plane->GetTexture(), nullptr);
	EXPECT_TRUE(m_Device.m_Textures.empty());
	EXPECT_EQ(plane->GetRenderParameters().m_pTexture, nullptr);

	// After a real picture, an empty one leaves that picture's texture in place with its reference.
	SetImagePlaneLoadImageHook(&LoadTwoTexels);
	plane->SetImageFilePath("/absolute/reference.png");
	ASSERT_EQ(m_Device.m_Textures.size(), 1u);
	ImagePlaneTexture_t* texture = m_Device.m_Textures[0];
	const int refs = texture->m_nRefs;
	SetImagePlaneLoadImageHook(&LoadEmptyPicture);
	plane->SetImageFilePath("/absolute/empty.png");
	// Setting the path and registering are two occasions to load the empty picture; neither may
	// make a texture or change the reference count.
	plane->RegisterRenderables(m_pDoc.get());
	EXPECT_EQ(m_Device.m_Textures.size(), 1u);
	EXPECT_EQ(plane->GetTexture(), texture);
	EXPECT_EQ(texture->m_nRefs, refs);
	EXPECT_EQ(plane->GetRenderParameters().m_pTexture, texture);
}
