// CImagePlaneNode: a reference picture placed in the level, a flat textured rectangle in the node's local XY plane
// as wide and tall as the box's X and Y scales, drawn with an adjustable opacity. It stores the image's path and the
// opacity; the picture is loaded again whenever the node is registered for drawing or the path changes, through an
// image-loading hook the host application installs (nothing in this program installs one).
#pragma once

#include <bitmap/imageformat.h>
#include <mapdoclib/transform/mapbox.h>
#include <toolrenderutils/toolmaterials.h>

struct FloatBitMap_t;

// The host's image loader: fills the bitmap from the file at the full path; false when it could not.
using ImagePlaneLoadImageFn_t = bool (*)(const char* fullPath, FloatBitMap_t* bitmap);
void SetImagePlaneLoadImageHook(ImagePlaneLoadImageFn_t hook);
ImagePlaneLoadImageFn_t GetImagePlaneLoadImageHook();

// The resources of the render device the plane draws with: a counted texture made from pixels, and vertex and index
// buffers filled inside a named render context. A host with a GPU renderer installs one; without it the plane keeps
// its picture and rectangle on the CPU side only.
struct ImagePlaneTexture_t;
struct ImagePlaneBuffer_t;
class IImagePlaneRenderDevice
{
public:
	// One reference is held by the caller.
	virtual ImagePlaneTexture_t* CreateTexture(const char* name, int32 width, int32 height, int32 mipCount,
		ImageFormat format, const void* pixels, int32 byteCount) = 0;
	virtual void AddTextureRef(ImagePlaneTexture_t* texture) = 0;
	// The texture is destroyed when its count reaches 0.
	virtual void ReleaseTexture(ImagePlaneTexture_t* texture) = 0;
	virtual ImagePlaneBuffer_t* CreateBuffer(bool index, int32 elementCount, int32 elementSize, const char* name,
		const char* group) = 0;
	virtual void DestroyBuffer(ImagePlaneBuffer_t* buffer) = 0;
	// Writes the bytes into the buffer inside a render context of that name, and submits it.
	virtual void FillBuffer(const char* contextName, ImagePlaneBuffer_t* buffer, const void* data, int32 byteCount) = 0;

protected:
	~IImagePlaneRenderDevice() = default;
};
void SetImagePlaneRenderDevice(IImagePlaneRenderDevice* device);
IImagePlaneRenderDevice* GetImagePlaneRenderDevice();

// One vertex of the rectangle: position, normal, tangent with its sign, texture coordinates, colour (56 bytes).
struct ImagePlaneVertex_t
{
	float m_vPosition[3];
	float m_vNormal[3];
	float m_vTangent[4];
	float m_vTexCoord[2];
	uint32 m_nColor;
	uint32 m_nPad;
};
static_assert(sizeof(ImagePlaneVertex_t) == 56, "the plane's vertex layout is 56 bytes");

// The parameters of the plane's draw: the texture and the opacity (in all four components) under their tokens.
struct ImagePlaneRenderParameters_t
{
	static constexpr uint32 kTextureToken = 0x8602f36eu;
	static constexpr uint32 kOpacityToken = 0xdf6dd530u;
	bool m_bPrepared = false;
	ImagePlaneTexture_t* m_pTexture = nullptr;
	float m_vOpacity[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// What the plane handed to the render context for its picture: one indexed draw of its two buffers.
struct ImagePlaneDraw_t
{
	bool m_bDrawn = false;
	matrix3x4_t m_Transform;
	uint64 m_nFlags = 0;
	const char* m_pszMaterial = nullptr;
	ImagePlaneBuffer_t* m_pVertexBuffer = nullptr;
	ImagePlaneBuffer_t* m_pIndexBuffer = nullptr;
	int32 m_nIndexCount = 0;
	Vector m_vBoundsMins;
	Vector m_vBoundsMaxs;
	ImagePlaneRenderParameters_t m_Parameters;
};

class CImagePlaneNode : public CMapBox
{
	DECLARE_MAP_CLASS(CImagePlaneNode, CMapBox)

	static constexpr const char* kTextureName = "DravikImagePlaneNode.ztex";
	static constexpr const char* kMaterialName = "materials/tools/tools_imageplane.zmat";

	~CImagePlaneNode() override;

	static const CMapClassInfo& GetClassInfo();
	static CImagePlaneNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;

	// Node operations -----------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	// A scale rebuilds the rectangle.
	void DoTransform(const VMatrix& m, int32 flags) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	// A reference picture is never part of the built level.
	bool IsAlwaysEditorOnly() const override { return true; }
	// "ImagePlane (<file name>)", or "ImagePlane" without a file name.
	const char* GetDescription() const override;
	// A flat rectangle of the X and Y scales, whatever the Z scale.
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override;
	void Render(CToolRenderContext* context) override;

	// Own operations ------------------------------------------------------------------------------------------------
	const char* GetImageFileRelativePath() const;
	// The full path is made relative to "CONTENT", else to "GAME", else kept; then the image is reloaded.
	void SetImageFilePath(const char* fullPath);
	float GetOpacityScale() const { return m_flOpacityScale; }
	// Stored without a range check.
	void SetOpacityScale(float opacity);
	void ReloadImage(bool rebuild);
	void UpdateRenderParameters(bool rebuild);
	void RebuildRenderBuffers();

	ImagePlaneTexture_t* GetTexture() const { return m_pTexture; }
	const FloatBitMap_t* GetBitmap() const { return m_pBitmap; }
	const ImagePlaneRenderParameters_t& GetRenderParameters() const { return m_RenderParameters; }
	ImagePlaneBuffer_t* GetVertexBuffer() const { return m_pVertexBuffer; }
	ImagePlaneBuffer_t* GetIndexBuffer() const { return m_pIndexBuffer; }
	// The rectangle as last built (four corners, six indices), kept for the draw and for hit tests.
	const ImagePlaneVertex_t* GetVertices() const { return m_Vertices; }
	int32 GetRebuildCount() const { return m_nRebuildCount; }
	const ImagePlaneDraw_t& GetLastDraw() const { return m_LastDraw; }

private:
	void ReleaseTexture();
	void DestroyBuffers();

	CUtlSymbolLarge m_ImageFileRelativePath;
	float m_flOpacityScale = 1.0f;
	ImagePlaneTexture_t* m_pTexture = nullptr;
	FloatBitMap_t* m_pBitmap = nullptr;
	ImagePlaneRenderParameters_t m_RenderParameters;
	ImagePlaneBuffer_t* m_pVertexBuffer = nullptr;
	ImagePlaneBuffer_t* m_pIndexBuffer = nullptr;
	ImagePlaneVertex_t m_Vertices[4] = {};
	int32 m_nRebuildCount = 0;
	ImagePlaneDraw_t m_LastDraw;
	CMaterialHandle m_hMaterial;
	mutable char m_szDescription[300] = {};
};
