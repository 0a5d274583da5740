/*
 * Activates a session only over an active transport, and stores each alias under its lower-cased
 * name so that alias lookups ignore case and duplicate aliases are refused.
 */
#include "engine/TSession.h"

#include "engine/EDatabaseError.h"
#include "engine/TTransport.h"

void TSession::activate()
{
    if (!m_transport || !m_transport->active())
        throw EDatabaseError(tr("Session %1: its transport is not active").arg(m_name));
    m_active = true;
}

void TSession::addAlias(const QString &alias, const QString &folder)
{
    if (isAlias(alias))
        throw EDatabaseError(tr("Alias %1 already exists").arg(alias));
    m_aliases.insert(alias.toLower(), folder);
}
