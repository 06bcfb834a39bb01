#include <MOTA/JStreamLog.h>
#include <TAGGER/DTAGHGeometry.h>
#include <TAGGER/DTAGMGeometry.h>
#include <TAGGER/DTaggerBands.h>

#include <iostream>

DTAGHGeometry::DTAGHGeometry(mota::JEventLoop* loop, std::string tag, int32_t runnumber) {
  m_endpoint_energy_GeV = tagger_bands::EndpointEnergy(loop, tag, runnumber, "DTAGHGeometry");
  tagger_bands::ReadBands(loop, "/PHOTON_BEAM/hodoscope/scaled_energy_range", tag, runnumber,
                          kCounterCount, "counter", m_counter_xlow, m_counter_xhigh,
                          "DTAGHGeometry", jerr.ThreadStream());
}

double DTAGHGeometry::getElow(unsigned int counter) const {
  return (counter >= 1 && counter <= kCounterCount)
             ? m_endpoint_energy_GeV * m_counter_xlow[counter]
             : 0;
}

double DTAGHGeometry::getEhigh(unsigned int counter) const {
  return (counter >= 1 && counter <= kCounterCount)
             ? m_endpoint_energy_GeV * m_counter_xhigh[counter]
             : 0;
}

bool DTAGHGeometry::E_to_counter(double E, unsigned int& counter) const {
  return tagger_bands::FindChannel(E, m_endpoint_energy_GeV, kCounterCount, m_counter_xlow,
                                   m_counter_xhigh, counter);
}

DTAGMGeometry::DTAGMGeometry(mota::JEventLoop* loop, std::string tag, int32_t runnumber) {
  m_endpoint_energy_GeV = tagger_bands::EndpointEnergy(loop, tag, runnumber, "DTAGMGeometry");
  tagger_bands::ReadBands(loop, "/PHOTON_BEAM/microscope/scaled_energy_range", tag, runnumber,
                          kColumnCount, "column", m_column_xlow, m_column_xhigh, "DTAGMGeometry",
                          std::cerr);
}

double DTAGMGeometry::getElow(unsigned int column) const {
  return (column >= 1 && column <= kColumnCount) ? m_endpoint_energy_GeV * m_column_xlow[column]
                                                 : 0;
}

double DTAGMGeometry::getEhigh(unsigned int column) const {
  return (column >= 1 && column <= kColumnCount) ? m_endpoint_energy_GeV * m_column_xhigh[column]
                                                 : 0;
}

bool DTAGMGeometry::E_to_column(double E, unsigned int& column) const {
  return tagger_bands::FindChannel(E, m_endpoint_energy_GeV, kColumnCount, m_column_xlow,
                                   m_column_xhigh, column);
}
