// The render binding of a document object: without a GPU renderer it keeps what it was told.
#include <toolrenderutils/toolrender.h>

void CRenderableBinding::Bind(IToolRenderCallbacks* callbacks, CToolRenderContext* context)
{
	m_pCallbacks = callbacks;
	m_pContext = context;
}

void CRenderableBinding::Unbind()
{
	m_pCallbacks = nullptr;
	m_pContext = nullptr;
}

void CRenderableBinding::SetVisible(bool visible)
{
	m_bVisible = visible;
}
