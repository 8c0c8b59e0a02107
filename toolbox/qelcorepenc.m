%QELCOREPENC  Probability that one display element is encoded into the store.
%   P = QELCOREPENC(TAU, V, K, X, SIGMA_T0) returns the probability that
%   display element X is encoded into visual short-term memory by the end
%   of an exposure of duration TAU.
%
%   [P, G, H, G_T0, H_VT0, H_T0T0] = QELCOREPENC(TAU, V, K, X, SIGMA_T0)
%   also returns the first and second derivatives of P with respect to
%   every rate and to the onset of processing.
%
%   The model: the N display elements are processed in parallel; element i
%   finishes after an exponentially distributed time with rate V(i),
%   counted from the onset of processing, independently of the others.
%   Processing lasts until TAU. Elements enter the store in the order in
%   which they finish until the store is full; its capacity C is random
%   with the distribution K. Element X is encoded when it finishes by TAU
%   while fewer than C other elements have finished before it.
%
%   Inputs
%     TAU       Exposure duration, a real scalar in the time unit of 1./V
%               (for example ms). With a fixed onset, TAU <= 0 gives P = 0
%               and all derivatives 0.
%     V         Processing rates, a real double N-by-1 column (N >= 1),
%               one per display element (for example per ms).
%     K         Capacity distribution, cumulative: K(k+1) = P(C <= k) for
%               k = 0, 1, 2, ...; a real double row or column vector.
%               QELCOREPENC reads K(1:N) and ignores further entries.
%     X         Zero-based index of the element, 0 .. N-1; a real scalar,
%               truncated toward zero.
%     SIGMA_T0  Standard deviation of the onset, in the unit of TAU. 0 fixes
%               the onset at 0; a positive value makes it normal with mean 0
%               and this standard deviation (nothing is processed when the
%               onset falls after TAU).
%
%   Outputs
%     P         The probability, a double scalar.
%     G         N-by-1 double, G(i) = dP/dV(i).
%     H         N-by-N double, H(i,j) = d2P/dV(i)dV(j) for i <= j; zero
%               below the diagonal.
%     G_T0      Scalar, derivative of P with respect to the onset.
%     H_VT0     N-by-1 double, H_VT0(i) = d2P/dV(i)dt0.
%     H_T0T0    Scalar, second derivative of P with respect to the onset.
%
%   Conventions
%     - Element indices are zero-based: V(1) is element 0.
%     - K is the cumulative capacity distribution, K(k+1) = P(C <= k), so
%       P(C = k) = K(k+1) - K(k) and P(C >= N) = 1 - K(N). A 1-by-1 K is
%       refused; pad a short K with further entries (they are not read).
%       K(1 : N) must lie in [0, 1] and must not decrease; entries within
%       a rounding of that (a cumulative sum ending at 1 + 2e-16, say) are
%       taken as the distribution they round, in a copy.
%     - Every rate must be finite and not negative; a rate of 0 is an
%       element that is never processed. TAU, X and SIGMA_T0 must be
%       scalars. A NaN TAU or SIGMA_T0 gives NaN.
%     - H holds only its upper triangle: H + triu(H,1)' is the full
%       symmetric matrix of second derivatives.
%     - Onset derivatives are taken with respect to a shift of the start
%       of processing, that is minus the derivative in TAU: G_T0 = -dP/dTAU.
%     - SIGMA_T0 = 0 selects the fixed onset; the derivatives with respect
%       to the onset are then those of a shift of that fixed onset.
%     - A call keeps no state; its cost grows exponentially with N, so N
%       is limited to 23 when derivatives are requested and to 27 for P
%       alone (P = QELCOREPENC(...)); the largest calls take about 2 s.
%
%   Example
%     v = [0.03; 0.05; 0.02];          % rates per ms
%     K = [0.1 0.4 0.8];               % P(C<=0), P(C<=1), P(C<=2)
%     [p, g] = qelcorepenc(50, v, K, 0, 0);
%     fprintf('P = %.11f, dP/dv = %.7f %.7f %.7f\n', p, g);
%     % P = 0.49312836088, dP/dv = 8.6533902 -1.4154192 -3.1331003
%
%   Errors, in the order the inputs are checked (Octave puts
%   "qelcorepenc: " before the message):
%     Five input arguments required.
%     Max size output arguments.            (more than six outputs)
%     tau must be a real number.
%     v must be a column vector.            (not N-by-1 with N >= 1)
%     v must be a real double column vector.
%     x must be a real number.
%     x must be a non-negative number.
%     x must be smaller than the number of display elements.
%     sigma_t0 must be a real number.
%     sigma_t0 must not be negative.
%     K must be a vector.                   (a matrix or a 1-by-1 array)
%     K must be a real double vector.
%     tau must be a scalar.
%     x must be a scalar.
%     sigma_t0 must be a scalar.
%     v must hold rates that are finite and not negative.
%     v must have at most 23 elements when derivatives are requested, 27 for the probability alone.
%     K must have at least N elements.      (N = numel(V), as a number;
%                                            "1 element." for N = 1)
%     K must hold probabilities between 0 and 1.
%     K must be cumulative: its entries must not decrease.
%                                           (both for the entries read;
%                                            an entry within 1.4e-14 of
%                                            [0, 1] or of an earlier entry
%                                            is taken as that bound)
%
%   See also QELCOREPWHO, QELCOREPPAR, QELCOREXRDDIST, QELCOREXRDPENC.
