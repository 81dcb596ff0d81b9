// The image plane: identity, its two saved attributes and property fields, loading the picture through the host's
// hook, the rectangle's buffers, and its drawing.
#include <mapdoclib/transform/imageplanenode.h>

#include <bitmap/floatbitmap.h>
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodepropertyaccess.h>
#include <mathlib/vmatrix.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <toolrenderutils/toolrendercontext.h>

// Shows a picture in the map as a flat rectangle sized by the node's scales. ReloadImage turns the
// stored path into a bitmap and then a texture, and hands over to UpdateRenderParameters, which on
// request has RebuildRenderBuffers remake the four vertices and their index buffer. Render gathers
// texture, opacity, buffers and placement into one draw record. The load hook and the render
// device are shared by all image planes and may be null, so each use of them is checked first.
IMPLEMENT_ELEMENT_FACTORY_LIST(CImagePlaneNode, CImagePlaneNode, CMapBox, 0)

namespace
{
ImagePlaneLoadImageFn_t g_pfnLoadImage = nullptr;
IImagePlaneRenderDevice* g_pImagePlaneDevice = nullptr;

constexpr const char* kVertexBufferName = "DravikImagePlane_Verts";
constexpr const char* kIndexBufferName = "DravikImagePlane_Indices";
constexpr const char* kBufferGroupName = "CImagePlaneNode";
constexpr const char* kFillContextName = "CImagePlaneNode::RebuildRenderBuffers(341): ";
constexpr uint32 kRectangleIndices[6] = {0, 1, 2, 2, 3, 0};
constexpr float kPickBoxHalfSize = 8.0f;
constexpr int32 kPickBoxRenderMode = 11;
constexpr uint64 kDrawFlags = 0x1100000001ull;
// A material switch of the plane's shader that adds one to the draw's flag word.
constexpr uint32 kMaterialSwitchToken = 0x4adb6806u;

// The kind check is what makes the static_cast valid. Null and nodes of another kind both give
// null, which CreateNode passes on and CopyFrom tests for.
CImagePlaneNode* AsImagePlane(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CImagePlaneNode") ? static_cast<CImagePlaneNode*>(node) : nullptr;
}


MapNodePropertyDescriptor_t Field(const char* label, int32 kind, const char* defaultText, bool (*get)(CMapNode*, void*),
	bool (*set)(CMapNode*, const void*))
{
	MapNodePropertyDescriptor_t d;
	d.m_pszName = label;
	d.m_EditorInfo.m_nVariableType = kind;
	d.m_EditorInfo.m_DisplayName = label;
	d.m_EditorInfo.m_DefaultText = defaultText;
	d.m_pszDefault = defaultText;
	d.m_pfnGet = get;
	d.m_pfnSet = set;
	return d;
}

const MapNodeExtraAttributeList_t& PropertyPanel()
{
	// Static because s_List is handed out by address and points into this array. The default texts
	// "" and "1" must agree with the values OnConstruction sets.
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		Field("Image", 5, "", &GetNodeProperty<&AsImagePlane, &CImagePlaneNode::GetImageFileRelativePath>,
			&SetNodeProperty<&AsImagePlane, &CImagePlaneNode::SetImageFilePath>),
		Field("Opacity", 16, "1", &GetNodeProperty<&AsImagePlane, &CImagePlaneNode::GetOpacityScale>,
			&SetNodeProperty<&AsImagePlane, &CImagePlaneNode::SetOpacityScale>),
	};
	static const MapNodeExtraAttributeList_t s_List{s_Fields, int32(sizeof(s_Fields) / sizeof(s_Fields[0])), nullptr};
	return s_List;
}

// A relative path read from a map names a file below a search path's folder; one whose ".." steps climb above that
// folder would reach any file of the machine under the folder's name.
bool ClimbsAboveItsFolder(const char* path)
{
	// Depth counts the folders entered so far, and the terminating zero ends a component just as a
	// slash does. "a/../b" goes 1, 0, 1 and is accepted; "a/../../b" goes 1, 0, -1 and is refused
	// at the second "..", even though a name follows. Empty and "." components leave the depth
	// alone.
	int depth = 0;
	const char* component = path;
	for (const char* p = path;; ++p)
	{
		if (*p != '/' && *p != '\\' && *p != '\0')
			continue;
		const ptrdiff_t length = p - component;
		if (length == 2 && component[0] == '.' && component[1] == '.')
		{
			if (--depth < 0)
				return true;
		}
		else if (length > 0 && !(length == 1 && component[0] == '.'))
			++depth;
		if (*p == '\0')
			return false;
		component = p + 1;
	}
}

uint32 PackedColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	// Red lands in the lowest byte: (0x80, 0x10, 0x10, 0xff) packs to 0xff101080. Each byte is
	// widened first, because shifting a promoted signed int left by 24 could reach its sign bit.
	return uint32(r) | (uint32(g) << 8) | (uint32(b) << 16) | (uint32(a) << 24);
}
} // namespace

void SetImagePlaneLoadImageHook(ImagePlaneLoadImageFn_t hook)
{
	g_pfnLoadImage = hook;
}

ImagePlaneLoadImageFn_t GetImagePlaneLoadImageHook()
{
	return g_pfnLoadImage;
}

// Nodes keep what they already created when the device changes, and later release it through
// whichever device is set then. Textures and buffers must therefore be let go before another
// device, or null, is set.
void SetImagePlaneRenderDevice(IImagePlaneRenderDevice* device)
{
	g_pImagePlaneDevice = device;
}

IImagePlaneRenderDevice* GetImagePlaneRenderDevice()
{
	return g_pImagePlaneDevice;
}

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CImagePlaneNode::GetClassInfo()
{
	static CMapClassInfo s_Info("CImagePlaneNode", "CMapBox", &CreateMapNodeOfType<CImagePlaneNode>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Image Plane"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_ImagePlaneRegistration(&CImagePlaneNode::GetClassInfo);

CImagePlaneNode* CImagePlaneNode::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return AsImagePlane(CreateMapNodeElement(GetStaticTypeSymbol(), name, file, fileName, line));
}

bool CImagePlaneNode::IsKindOfMapClassByName(const char* className) const
{
	return className && (Z_stricmp_fast(className, "CImagePlaneNode") == 0 || CMapBox::IsKindOfMapClassByName(className));
}

// Lifetime ------------------------------------------------------------------------------------------------------------

void CImagePlaneNode::OnConstruction()
{
	CMapBox::OnConstruction();
	// Each member gets its default before its address is registered as an attribute, so the
	// attribute never exposes an unset value. The default rectangle is 256 by 256 units with no
	// thickness.
	m_ImageFileRelativePath = g_pDataModel->GetSymbol("");
	AddExternalAttribute("m_ImageFileRelativePath", AT_STRING, &m_ImageFileRelativePath);
	m_flOpacityScale = 1.0f;
	AddExternalAttribute("m_flOpacityScale", AT_FLOAT, &m_flOpacityScale);
	StorePointScales(Vector(256.0f, 256.0f, 0.0f));
}

void CImagePlaneNode::OnDestruction()
{
	DestroyBuffers();
	CMapBox::OnDestruction();
}

CImagePlaneNode::~CImagePlaneNode()
{
	delete m_pBitmap;
	m_pBitmap = nullptr;
	m_RenderParameters = ImagePlaneRenderParameters_t();
	m_LastDraw = ImagePlaneDraw_t();
	ReleaseTexture();
	DestroyBuffers();
}

// The render parameters hold a second copy of the texture pointer. Both are cleared together, so
// that later draws built from the parameters cannot name a released texture.
void CImagePlaneNode::ReleaseTexture()
{
	if (m_pTexture && g_pImagePlaneDevice)
		g_pImagePlaneDevice->ReleaseTexture(m_pTexture);
	m_pTexture = nullptr;
	m_RenderParameters.m_pTexture = nullptr;
}

// Clearing the pointers makes a repeated call harmless: OnDestruction and the destructor both come
// here, and so does each rebuild.
void CImagePlaneNode::DestroyBuffers()
{
	if (g_pImagePlaneDevice)
	{
		if (m_pVertexBuffer)
			g_pImagePlaneDevice->DestroyBuffer(m_pVertexBuffer);
		if (m_pIndexBuffer)
			g_pImagePlaneDevice->DestroyBuffer(m_pIndexBuffer);
	}
	m_pVertexBuffer = nullptr;
	m_pIndexBuffer = nullptr;
}

// Node operations -----------------------------------------------------------------------------------------------------

void CImagePlaneNode::DoTransform(const VMatrix& m, int32 flags)
{
	CMapBox::DoTransform(m, flags);
	// Only a scale changes the rectangle; a move or turn is the draw's transform.
	if (flags & 0x10)
		RebuildRenderBuffers();
}

void CImagePlaneNode::RegisterRenderables(CMapDoc* doc)
{
	CMapBox::RegisterRenderables(doc);
	ReloadImage(true);
}

void CImagePlaneNode::CopyFrom(CMapNode* other, int32 flags)
{
	CMapBox::CopyFrom(other, flags);
	CImagePlaneNode* from = AsImagePlane(other);
	if (!from || from == this)
		return;
	// Only the saved values are taken over. Bitmap, texture and buffers stay with the node that
	// made them, since each node releases its own and sharing the pointers would release them
	// twice.
	m_ImageFileRelativePath = from->m_ImageFileRelativePath;
	m_flOpacityScale = from->m_flOpacityScale;
}

const char* CImagePlaneNode::GetImageFileRelativePath() const
{
	const char* path = m_ImageFileRelativePath.String();
	return path ? path : "";
}

const char* CImagePlaneNode::GetDescription() const
{
	const char* path = GetImageFileRelativePath();
	const char* name = path;
	for (const char* p = path; *p; ++p)
	{
		if (*p == '/' || *p == '\\')
			name = p + 1;
	}
	// The name is what follows the last slash of either kind: "art/plan.png" gives "ImagePlane
	// (plan.png)", while an empty path or one ending in a slash gives the plain text. Long names
	// are cut to the buffer, which belongs to the node and is overwritten by the next call.
	if (*name)
		std::snprintf(m_szDescription, sizeof(m_szDescription), "ImagePlane (%s)", name);
	else
		std::snprintf(m_szDescription, sizeof(m_szDescription), "ImagePlane");
	return m_szDescription;
}

void CImagePlaneNode::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	const Vector& scales = GetScales();
	// The scales enter here and not through the matrix, which carries only origin and angles. With
	// scales of 256 by 256 the local box runs from (-128, -128, 0) to (128, 128, 0), the same
	// extent as the vertices in RebuildRenderBuffers.
	const Vector half(scales.x * 0.5f, scales.y * 0.5f, 0.0f);
	local.Clear();
	local.AddPoint(-half);
	local.AddPoint(half);
	matrix3x4_t matrix;
	GetLocalMatrix(matrix);
	Vector mins, maxs;
	TransformAABB(matrix, local.m_vMinBounds, local.m_vMaxBounds, mins, maxs);
	world.Init(mins, maxs);
}

const MapNodeExtraAttributeList_t* CImagePlaneNode::GetExtraAttributeList() const
{
	return &PropertyPanel();
}

// The picture ---------------------------------------------------------------------------------------------------------

void CImagePlaneNode::SetImageFilePath(const char* fullPath)
{
	const char* path = fullPath ? fullPath : "";
	// Declared outside the block below because stored may point into it until the symbol is made.
	// A path under neither search path is kept as it was given.
	CBufferString relative;
	const char* stored = path;
	if (g_pFullFileSystem && *path)
	{
		if (g_pFullFileSystem->FullPathToRelativePathEx(path, "CONTENT", relative) ||
			g_pFullFileSystem->FullPathToRelativePathEx(path, "GAME", relative))
			stored = relative.Get();
	}
	m_ImageFileRelativePath = g_pDataModel->GetSymbol(stored);
	ReloadImage(false);
}

void CImagePlaneNode::SetOpacityScale(float opacity)
{
	m_flOpacityScale = opacity;
	UpdateRenderParameters(false);
	MarkRenderDirty(1);
}

void CImagePlaneNode::ReloadImage(bool rebuild)
{
	// A deleted node keeps nothing on the device.
	if (IsDeleted())
	{
		ReleaseTexture();
		return;
	}
	const char* path = GetImageFileRelativePath();
	if (!*path)
		return;
	CBufferString full;
	// Absolute paths are used directly; the climbing test applies only to relative ones. CONTENT
	// is searched before GAME, the same order in which SetImageFilePath shortens a path.
	if (Z_IsAbsolutePath(path))
		full.Set(path);
	else if (ClimbsAboveItsFolder(path) || !g_pFullFileSystem ||
			 (!g_pFullFileSystem->RelativePathToFullPath(path, "CONTENT", full) &&
				 !g_pFullFileSystem->RelativePathToFullPath(path, "GAME", full)))
		return;
	if (!g_pfnLoadImage)
		return;
	if (!m_pBitmap)
		m_pBitmap = new FloatBitMap_t();
	if (!g_pfnLoadImage(full.Get(), m_pBitmap))
		return;
	const int32 width = m_pBitmap->Width();
	const int32 height = m_pBitmap->Height();
	// The device takes the byte count as a 32-bit int.
	const int64 wideByteCount = int64(width) * int64(height) * 4;
	// Each side is tested by itself because two negative sides would multiply to a positive count.
	// The product is formed in 64 bits so that it cannot wrap before the comparison: 23170 by
	// 23170 needs 2147395600 bytes and passes, 23171 by 23171 needs 2147580964 and is refused.
	if (width <= 0 || height <= 0 || wideByteCount > INT32_MAX)
		return;
	const int32 byteCount = int32(wideByteCount);
	std::vector<uint8> pixels(size_t(byteCount), 0);
	if (!m_pBitmap->WriteToBuffer(pixels.data(), uint64(byteCount), IMAGE_FORMAT_BGRA8888, FloatBitmapEncodeSettings_t()))
		return;
	if (g_pImagePlaneDevice)
	{
		if (ImagePlaneTexture_t* texture = g_pImagePlaneDevice->CreateTexture(kTextureName, width, height, 1,
				IMAGE_FORMAT_BGRA8888, pixels.data(), byteCount))
		{
			// The old texture goes only once its replacement exists, so a failed creation leaves
			// the previous picture in place.
			ReleaseTexture();
			m_pTexture = texture;
		}
	}
	UpdateRenderParameters(rebuild);
}

void CImagePlaneNode::UpdateRenderParameters(bool rebuild)
{
	m_RenderParameters.m_bPrepared = true;
	m_RenderParameters.m_pTexture = m_pTexture;
	for (float& component : m_RenderParameters.m_vOpacity)
		component = m_flOpacityScale;
	if (rebuild)
		RebuildRenderBuffers();
	MarkRenderDirty(1);
}

void CImagePlaneNode::RebuildRenderBuffers()
{
	// The old buffers must go first, because the pointers to them are overwritten below.
	DestroyBuffers();
	const Vector& scales = GetScales();
	const float hx = scales.x * 0.5f;
	const float hy = scales.y * 0.5f;
	matrix3x4_t matrix;
	GetLocalMatrix(matrix);
	const Vector normal(matrix[0][0], matrix[1][0], matrix[2][0]);
	const Vector tangent(matrix[0][1], matrix[1][1], matrix[2][1]);
	// Each row is x, y, u, v. The texture's v grows as y falls, so the image's first row lies
	// along the +y edge: at scale 256, corner 0 is (-128, 128) with (0, 0) and corner 2 is (128,
	// -128) with (1, 1). The index list joins the corners into two triangles sharing the diagonal
	// from 0 to 2, so the order here and there must change together.
	const float corners[4][4] = {{-hx, hy, 0.0f, 0.0f}, {hx, hy, 1.0f, 0.0f}, {hx, -hy, 1.0f, 1.0f}, {-hx, -hy, 0.0f, 1.0f}};
	for (int i = 0; i < 4; ++i)
	{
		ImagePlaneVertex_t& v = m_Vertices[i];
		v = ImagePlaneVertex_t{};
		v.m_vPosition[0] = corners[i][0];
		v.m_vPosition[1] = corners[i][1];
		v.m_vPosition[2] = 0.0f;
		v.m_vNormal[0] = normal.x;
		v.m_vNormal[1] = normal.y;
		v.m_vNormal[2] = normal.z;
		v.m_vTangent[0] = tangent.x;
		v.m_vTangent[1] = tangent.y;
		v.m_vTangent[2] = tangent.z;
		v.m_vTangent[3] = 1.0f;
		v.m_vTexCoord[0] = corners[i][2];
		v.m_vTexCoord[1] = corners[i][3];
		v.m_nColor = 0xffffffffu;
	}
	++m_nRebuildCount;
	if (!g_pImagePlaneDevice)
		return;
	m_pVertexBuffer = g_pImagePlaneDevice->CreateBuffer(false, 4, int32(sizeof(ImagePlaneVertex_t)), kVertexBufferName,
		kBufferGroupName);
	m_pIndexBuffer = g_pImagePlaneDevice->CreateBuffer(true, 6, int32(sizeof(uint32)), kIndexBufferName,
		kBufferGroupName);
	if (m_pVertexBuffer)
		g_pImagePlaneDevice->FillBuffer(kFillContextName, m_pVertexBuffer, m_Vertices, int32(sizeof(m_Vertices)));
	if (m_pIndexBuffer)
		g_pImagePlaneDevice->FillBuffer(kFillContextName, m_pIndexBuffer, kRectangleIndices,
			int32(sizeof(kRectangleIndices)));
}

// Drawing -------------------------------------------------------------------------------------------------------------

void CImagePlaneNode::Render(CToolRenderContext* context)
{
	CMapBox::Render(context);
	if (!context)
		return;
	matrix3x4_t local;
	GetLocalMatrix(local);

	// A small box at the origin to pick the plane by.
	context->PushTransformConcat(local);
	context->PushRenderMode(kPickBoxRenderMode);
	context->SetColor(PackedColor(0x80, 0x10, 0x10, 0xff));
	context->BeginPicking(static_cast<IHitTestable*>(this), 0, nullptr);
	DrawHelperSolidBox(context, Vector(-kPickBoxHalfSize, -kPickBoxHalfSize, -kPickBoxHalfSize),
		Vector(kPickBoxHalfSize, kPickBoxHalfSize, kPickBoxHalfSize), Color(0x80, 0x10, 0x10, 0xff));
	context->EndPicking();
	context->PopRenderMode();
	// This pop must come before GetTopTransform is read below. With the node's matrix still on the
	// stack, the concatenation would apply it twice.
	context->PopTransform();

	// The picture: the two buffers in one draw, placed by the context's transform and the node's.
	if (m_hMaterial.IsEmpty())
		m_hMaterial.SetByName(kMaterialName);
	ImagePlaneDraw_t draw;
	draw.m_bDrawn = true;
	if (const matrix3x4_t* current = &context->GetTopTransform())
		ConcatMatrices3x4(*current, local, draw.m_Transform);
	else
		draw.m_Transform = local;
	draw.m_nFlags = kDrawFlags;
	// Added rather than OR-ed: the lowest bit of kDrawFlags is already set, so an OR with 1 would
	// change nothing, while the sum turns 0x1100000001 into 0x1100000002.
	if (GetMaterialIntAttribute(m_hMaterial.Get(), CUtlStringToken(kMaterialSwitchToken), 0) != 0)
		draw.m_nFlags += 1;
	draw.m_pszMaterial = kMaterialName;
	draw.m_pVertexBuffer = m_pVertexBuffer;
	draw.m_pIndexBuffer = m_pIndexBuffer;
	draw.m_nIndexCount = 6;
	GetLocalBoundsMinsMaxs(draw.m_vBoundsMins, draw.m_vBoundsMaxs);
	draw.m_Parameters = m_RenderParameters;
	m_LastDraw = draw;
}
