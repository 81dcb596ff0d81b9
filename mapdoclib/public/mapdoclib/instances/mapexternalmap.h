// CExternalMap: another map file drawn inside a document's views without becoming part of it (a 3D skybox, a
// shared environment or a plain external map). It owns a document in which the other map is loaded, checks that the
// map is of the asked kind, and places its world by the transform of the one provider that uses it. The showing
// document keeps its external maps in its ExternalMapList; a host creates them and loads their documents. The
// embedded document's renderable world is drawn under the map's transform, through the two tool views the host shows
// the map in.
#pragma once

#include <mapdoclib/document/mapdoc.h>
#include <mathlib/transform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolrenderableworld.h>

class CToolView;

enum ExternalMapKind_t : int32
{
	EXTERNAL_MAP_PLAIN = 0,
	EXTERNAL_MAP_SKYBOX = 1,
	EXTERNAL_MAP_SHARED_ENVIRONMENT = 2,
};

// An object that places an external map in the showing document.
class IExternalMapTransformProvider
{
public:
	// The placement changed since it was last drawn.
	virtual bool HasChanged() = 0;
	virtual void GetTransform(CTransform* out) = 0;
	// Still changing the placement (particle effects wait until it is done).
	virtual bool IsBusy() = 0;

protected:
	~IExternalMapTransformProvider() = default;
};

class CExternalMap : public IMapDocumentLoadListener, public IToolRenderableWorld
{
public:
	// The embedded document is made with the given construction flags; this map listens to its loads.
	CExternalMap(int32 kind, const char* mapPath, int documentFlags = 3);
	virtual ~CExternalMap();
	CExternalMap(const CExternalMap&) = delete;
	CExternalMap& operator=(const CExternalMap&) = delete;

	// IMapDocumentLoadListener: called around every (re)load of the embedded document.
	void OnDocumentUnloaded(CMapDoc* doc) override;
	// Checks the loaded map's type and finds the sky camera of a skybox map.
	void OnDocumentLoaded(CMapDoc* doc) override;

	// The matrix under which the embedded world is drawn (the transform of the embedded document's renderable world).
	void GetWorldTransform(matrix3x4_t& out) const override;
	// Follows the provider, then runs the embedded document's frame (its notify list first) and updates the tool
	// views.
	void Update(float time, int flag);
	// The host's tool views (slot 0 or 1, each may be null) in which the map is shown: registered with the embedded
	// document's world, updated every frame, unregistered from it when the map goes.
	void SetToolView(int slot, CToolView* view);
	CToolView* GetToolView(int slot) const { return slot >= 0 && slot < 2 ? m_pToolViews[slot] : nullptr; }
	void UpdateTransform();
	// Alive while any provider uses it.
	bool IsAlive() const { return m_Providers.Count() > 0; }
	// Loaded and some provider's placement changed.
	bool NeedsRender() const;

	void AddTransformProvider(IExternalMapTransformProvider* provider);
	void RemoveTransformProvider(IExternalMapTransformProvider* provider);
	int GetTransformProviderCount() const { return m_Providers.Count(); }

	CMapDoc* GetMapDoc() const { return m_pDoc; }
	int32 GetKind() const { return m_nKind; }
	const char* GetMapPath() const { return m_MapPath.Get() ? m_MapPath.Get() : ""; }
	bool IsLoaded() const { return m_bLoaded; }
	const CTransform& GetTransform() const { return m_Transform; }
	const Vector& GetSkyCameraOrigin() const { return m_vSkyCameraOrigin; }
	float GetSkyScale() const { return m_flSkyScale; }
	bool IsParticleRefreshPending() const { return m_bParticleRefreshPending; }
	// How many times particle effects were refreshed to follow a moved map.
	int32 GetParticleRefreshCount() const { return m_nParticleRefreshCount; }

	// The message that names a map of the wrong type: the path is escaped so that it stays text inside the markup.
	static void FormatWrongTypeMessage(int32 kind, const char* mapPath, CUtlString* out);

private:
	void ResetSkyCamera();
	void RefreshParticleEffects();

	int32 m_nKind;
	CUtlString m_MapPath;
	CUtlVector<IExternalMapTransformProvider*> m_Providers;
	CMapDoc* m_pDoc;
	bool m_bLoaded = false;
	bool m_bParticleRefreshPending = false;
	int32 m_nParticleRefreshCount = 0;
	CTransform m_Transform;
	Vector m_vSkyCameraOrigin{0.0f, 0.0f, 0.0f};
	float m_flSkyScale = 1.0f;
	CToolView* m_pToolViews[2] = {};
};
