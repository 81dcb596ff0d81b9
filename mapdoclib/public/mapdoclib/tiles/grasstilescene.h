// What a grass tile asks of the world renderer to show its grass: a grass scene object over four materials, fed with
// four 16 x 16 images (density, height, skew, tint), its bounds, and a render context of its device that carries
// the uploads. No world renderer exists in this program, so the renderer is an installable face: with none installed
// (the default) tiles show no grass and only stand-alone tiles draw their box.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

class IRenderContext;

// One grass scene object; every image holds count entries in sample order (row * 16 + column).
class IGrassSceneObject
{
public:
	// RGBA bytes of the four densities; zero where the sample has no ground.
	virtual void SetDensityImage(IRenderContext* context, const uint32* texels, int count) = 0;
	// Half-precision heights above the bottom of the tile's box.
	virtual void SetHeightImage(IRenderContext* context, const uint16* texels, int count) = 0;
	virtual void SetSkewImage(IRenderContext* context, const uint32* texels, int count) = 0;
	virtual void SetTintImage(IRenderContext* context, const uint32* texels, int count) = 0;
	// The object's world-space bounds (the scene system's bounds call).
	virtual void SetBounds(const Vector& mins, const Vector& maxs) = 0;
	// Ends the object's life; the renderer frees it.
	virtual void Release() = 0;

protected:
	virtual ~IGrassSceneObject() = default;
};

// The world renderer's grass face.
class IGrassSceneRenderer
{
public:
	// Null when it cannot make one. bottom is the tile's matrix at the bottom centre of its box.
	virtual IGrassSceneObject* CreateGrassSceneObject(const ResourceHandle_t materials[4], const matrix3x4_t& bottom,
		uint64 sceneWorld, int layer, bool visible) = 0;
	// A render context of the renderer's device for the image uploads of one tile (named for the device's logs);
	// null without a device. SubmitUploadContext ends its commands, submits them and releases it.
	virtual IRenderContext* CreateUploadContext(const char* name) = 0;
	virtual void SubmitUploadContext(IRenderContext* context) = 0;

protected:
	virtual ~IGrassSceneRenderer() = default;
};

// The installed renderer (null: none). Installing returns the one installed before.
IGrassSceneRenderer* GetGrassSceneRenderer();
IGrassSceneRenderer* SetGrassSceneRenderer(IGrassSceneRenderer* renderer);

// Holds one grass scene object for the tool renderer, with the tile's bottom matrix and its scene layer; handed to a
// render context, the binding owns it and releases it at its next rebuild.
class CGrassTileSceneObjectContainer : public IToolSceneObjectContainer
{
public:
	CGrassTileSceneObjectContainer(IGrassSceneObject* object, const matrix3x4_t& bottom, int layer)
		: m_pObject(object), m_Bottom(bottom), m_nLayer(layer)
	{
	}
	virtual ~CGrassTileSceneObjectContainer()
	{
		if (m_pObject)
			m_pObject->Release();
	}
	CGrassTileSceneObjectContainer(const CGrassTileSceneObjectContainer&) = delete;
	CGrassTileSceneObjectContainer& operator=(const CGrassTileSceneObjectContainer&) = delete;

	// Grass is not picked through its container, and it is placed once when drawn.
	void HitTest(CHitTestContext* /*context*/, bool /*cullBackFaces*/) override {}
	void UpdateTransform(const matrix3x4_t& /*transform*/) override {}
	void Release() override { delete this; }

	IGrassSceneObject* GetObject() const { return m_pObject; }
	const matrix3x4_t& GetBottomMatrix() const { return m_Bottom; }
	int GetLayer() const { return m_nLayer; }

private:
	IGrassSceneObject* m_pObject = nullptr;
	matrix3x4_t m_Bottom;
	int m_nLayer = 1;
};
