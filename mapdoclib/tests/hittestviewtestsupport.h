// A view that picks are issued from: a perspective or a flat (orthographic) camera.
#pragma once

#include <mathlib/viewcamera.h>
#include <toolrenderutils/hittestcontext.h>

class CHitTestTestView : public IHitTestView
{
public:
	explicit CHitTestTestView(bool flat) { m_Camera.m_flFOV = flat ? CViewCamera::kOrthographicFOV : 90.0f; }
	const CViewCamera* GetHitTestCamera() const override { return &m_Camera; }

	CViewCamera m_Camera;
};
