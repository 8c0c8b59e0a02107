// Onset-time distribution of one exponential race: the probability that it
// has finished by the end of the exposure (yes), or that processing has
// started and the race has not yet finished (no).
//
// Fixed onset: yes = 1 - exp(-r tau), no = exp(-r tau), nothing processed for
// tau <= 0. Gaussian onset with deviation s: integrating over the onset d,
//   yes = P(d <= tau) - (X/2) erfc(h - g),   no = (X/2) erfc(h - g),
// with g = tau / (s sqrt 2), h = r s / sqrt 2, X = exp(r^2 s^2 / 2 - r tau);
// yes + no = P(d <= tau), the probability that the onset has passed.
// For a set of elements r is the sum of their rates, and no is then the
// probability that none of them has finished.
//
// The Gaussian no value is the survival term E(r) of the set-sum kernels and
// yes is P0 - E(r); both are taken from the shared closed forms, which keep
// X erfc(h - g) finite where X overflows (r s large) and keep yes exact to
// the last digits for small rates, where P0 - E cancels. yes under a fixed
// onset is -expm1(-r tau) for the same reason.
#include "closed_forms.h"
#include "tqel.h"

double tQEL::F_yes_x_tau(int x, double tau_) { return F_yes_nu_tau(*v_x_i[x], tau_); }

double tQEL::F_no_x_tau(int x, double tau_) { return F_no_nu_tau(*v_x_i[x], tau_); }

double tQEL::F_yes_nu_tau(double nu, double tau_) { return F_yes(tOnsetConstants(t0_mode, tau_, sigma_t0), nu); }

double tQEL::F_no_nu_tau(double nu, double tau_) { return F_no(tOnsetConstants(t0_mode, tau_, sigma_t0), nu); }
