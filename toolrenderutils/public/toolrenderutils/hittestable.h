// Picking of one document object: the face through which hit tests reach a node, a helper or a model instance.
#pragma once

#include <plinth0/platform.h>

class CHitTestContext;

class IHitTestable
{
public:
	virtual void HitTest(CHitTestContext* context) = 0;
	virtual bool IsHitTestEnabled() { return true; }
	virtual bool HitTestQueryB() { return false; }
	virtual bool IsSelectedForHitTest() = 0;
	virtual void* GetHitTestProxy() { return nullptr; }
	virtual void HitTestSlot5() {}
	virtual bool HitTestQueryC() { return false; }
	// The part index a hit on this object is recorded with.
	virtual int32 GetHitTestPart() { return 0; }

protected:
	~IHitTestable() = default;
};
