/*
 * Runs the probe as a state machine over Leg. start() sends the first probe towards the server and
 * arms a 100 ms repeat. Each repeat sends a newer numbered probe on the current leg. Arrivals for
 * that leg build up until they end with the newest probe, which moves the probe to the next leg or
 * finishes it.
 */
#include "PathProbe.h"

#include "Lab.h"

#include <chrono>

PathProbe::PathProbe(Lab &lab, QObject *parent) : QObject(parent), m_lab(lab)
{
    connect(&m_repeat, &QTimer::timeout, this, &PathProbe::sendProbe);
}

void PathProbe::start()
{
    m_leg = Leg::ToServer;
    m_repeat.start(std::chrono::milliseconds(100));
    sendProbe();
}

void PathProbe::serverReceived(const QByteArray &bytes)
{
    arrived(Leg::ToServer, bytes);
}

void PathProbe::switcherReceived(const QByteArray &bytes)
{
    arrived(Leg::ToSwitcher, bytes);
}

void PathProbe::sendProbe()
{
    // The number keeps rising across both legs, so each probe differs from every earlier one and
    // matching the newest is unambiguous.
    m_lastProbe = "velk-lab probe " + QByteArray::number(++m_sent) + "\r\n";
    if (m_leg == Leg::ToServer)
        m_lab.switcher().send(m_lastProbe);
    else
        m_lab.server().send(m_lastProbe);
}

void PathProbe::arrived(Leg leg, const QByteArray &bytes)
{
    // Bytes for the other leg, such as late copies, are dropped.
    if (leg != m_leg)
        return;
    m_arrived.append(bytes);
    // Buffered because a probe may come split across reads. Older probes ahead of the newest one
    // are simply part of what it ends with.
    if (!m_arrived.endsWith(m_lastProbe))
        return;
    // Cleared so the second leg matches only its own bytes.
    m_arrived.clear();
    if (m_leg == Leg::ToServer) {
        m_leg = Leg::ToSwitcher;
        sendProbe();
        return;
    }
    m_leg = Leg::Done;
    m_repeat.stop();
    emit ready();
}
