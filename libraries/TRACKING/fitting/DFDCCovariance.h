// The forward chambers' fixed covariance tables: for any two of the 24 layers (1 to 24 from
// upstream, six to a package) the covariance (cm^2) between the measurement errors of those
// layers, for the chambers' measurement and for the cathode-strip measurement. The tables are
// compiled in; layers outside 1..24 give 0. Any thread may call them.
#ifndef TRACKING_FITTING_DFDCCOVARIANCE_H
#define TRACKING_FITTING_DFDCCOVARIANCE_H

double GetFDCCovariance(int layer1, int layer2);
double GetFDCCathodeCovariance(int layer1, int layer2);

#endif  // TRACKING_FITTING_DFDCCOVARIANCE_H
