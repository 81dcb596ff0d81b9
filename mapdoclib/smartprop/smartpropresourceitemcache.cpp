// The node's own resource-item cache: used while no shared cache is set, emptied with its items.
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>

CSmartPropResourceItemCache* CMapSmartProp::GetEffectiveResourceItemCache()
{
	if (m_pResourceItemCache)
		return m_pResourceItemCache;
	if (!m_pOwnResourceItemCache)
		m_pOwnResourceItemCache = new CSmartPropResourceItemCache;
	return m_pOwnResourceItemCache;
}

void CMapSmartProp::ClearResourceItemCache()
{
	// Instances that loaded through it hold borrowed items: the callers reload or release them.
	delete m_pOwnResourceItemCache;
	m_pOwnResourceItemCache = nullptr;
}
