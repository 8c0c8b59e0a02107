%QELCOREPWHO  Whole-report probability: the store holds exactly a given set.
%   P = QELCOREPWHO(TAU, V, K, R, SIGMA_T0) returns the probability that,
%   by the end of an exposure of duration TAU, visual short-term memory
%   holds exactly the display elements listed in R: the outcome of a whole
%   report in which the observer reports every element encoded.
%
%   [P, G, H, G_T0, H_VT0, H_T0T0] = QELCOREPWHO(TAU, V, K, R, SIGMA_T0)
%   also returns the first and second derivatives of P with respect to
%   every rate and to the onset of processing.
%
%   The model: the N display elements are processed in parallel; element i
%   finishes after an exponentially distributed time with rate V(i),
%   counted from the onset of processing, independently of the others.
%   Processing lasts until TAU. Elements enter the store in the order in
%   which they finish until the store is full; its capacity C is random
%   with the distribution K. The store holds exactly R either when C
%   exceeds numel(R), every element of R has finished by TAU and no other
%   has, or when C equals numel(R) and the elements of R are the first
%   numel(R) to finish, all by TAU. For an empty R this includes C = 0 and,
%   with a Gaussian onset, an onset after TAU.
%
%   Inputs
%     TAU       Exposure duration, a real scalar in the time unit of 1./V
%               (for example ms). With a fixed onset, TAU <= 0 gives P = 1
%               for an empty R, 0 otherwise, and all derivatives 0.
%     V         Processing rates, a real double N-by-1 column (N >= 1),
%               one per display element (for example per ms).
%     K         Capacity distribution, cumulative: K(k+1) = P(C <= k) for
%               k = 0, 1, 2, ...; a real double row or column vector.
%               QELCOREPWHO reads K(1 : min(numel(R), N-1) + 1).
%     R         The reported elements: zero-based indices 0 .. N-1, each at
%               most once, as an int32 vector or a double vector of whole
%               numbers (row or column); [] for the empty report.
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
%     - Element indices are zero-based: V(1) is element 0. The order of R
%       does not change P beyond rounding.
%     - K is the cumulative capacity distribution, K(k+1) = P(C <= k), so
%       P(C = k) = K(k+1) - K(k). QELCOREPWHO reads min(numel(R), N-1) + 1
%       entries; a 1-by-1 K is refused, so pad a short K (the extra
%       entries are not read). The entries read, K(numel(R)) (K(1) for an
%       empty R) to K(min(numel(R), N-1) + 1), must lie in [0, 1] and must
%       not decrease; entries within a rounding of that are taken as the
%       distribution they round, in a copy.
%     - Every rate must be finite and not negative; a rate of 0 is an
%       element that is never processed. TAU and SIGMA_T0 must be
%       scalars. A NaN TAU or SIGMA_T0 gives NaN.
%     - Over all 2^N sets R the probabilities add up to 1; the score
%       distribution of a whole report is the sum over all R of each size.
%     - H holds only its upper triangle: H + triu(H,1)' is the full
%       symmetric matrix of second derivatives.
%     - Onset derivatives are taken with respect to a shift of the start
%       of processing, that is minus the derivative in TAU: G_T0 = -dP/dTAU.
%     - SIGMA_T0 = 0 selects the fixed onset.
%     - A call keeps no state; its cost grows exponentially with numel(R),
%       so numel(R) is limited to 22 when derivatives are requested and to
%       26 for P alone, and N to 2000; the largest calls take about 2 s.
%
%   Example
%     v = [0.03; 0.05; 0.02];          % rates per ms
%     K = [0.1 0.4 0.8];               % P(C<=0), P(C<=1), P(C<=2)
%     [p, g, H] = qelcorepwho(50, v, K, int32([0 2]), 10);
%     H = H + triu(H, 1)';             % the full symmetric Hessian
%     fprintf('P = %.10f, dP/dv(1) = %.7f\n', p, g(1));
%     % P = 0.0663787678, dP/dv(1) = 1.2614299
%
%   Errors, in the order the inputs are checked (Octave puts
%   "qelcorepwho: " before the message):
%     Five input arguments required.
%     Max size output arguments.            (more than six outputs)
%     tau must be a real number.
%     v must be a column vector.            (not N-by-1 with N >= 1)
%     v must be a real double column vector.
%     R can not be a matrix.
%     The number of elements in R cannot exceed the number of elements in v.
%     R must be an int32 or a real double vector of element indices.
%     Every element of R must be a whole number.
%     Every element of R must be smaller than the number of display in v.
%     Every element of R must not be negative.
%     R must not list an element twice.
%     sigma_t0 must be a real number.
%     sigma_t0 must not be negative.
%     K must be a vector.                   (a matrix or a 1-by-1 array)
%     K must be a real double vector.
%     tau must be a scalar.
%     sigma_t0 must be a scalar.
%     v must hold rates that are finite and not negative.
%     v must have at most 2000 elements.
%     R must have at most 22 elements when derivatives are requested, 26 for the probability alone.
%     K must have at least M elements.      (M = min(numel(R), N-1) + 1;
%                                            "1 element." for M = 1)
%     K must hold probabilities between 0 and 1.
%     K must be cumulative: its entries must not decrease.
%                                           (both for the entries read;
%                                            an entry within 1.4e-14 of
%                                            [0, 1] or of an earlier entry
%                                            is taken as that bound)
%
%   See also QELCOREPENC, QELCOREPPAR, QELCOREXRDDIST, QELCOREXRDPENC.
