%QELCOREPPAR  Partial-report probability: the targets stored are exactly R.
%   P = QELCOREPPAR(TAU, V, K, R, T, D, SIGMA_T0) returns the probability
%   that, by the end of an exposure of duration TAU, the targets held in
%   visual short-term memory are exactly those listed in R, on a display
%   whose elements are the targets T and the distractors D: the outcome of
%   a partial report in which the observer reports every target encoded.
%
%   [P, G, H, G_T0, H_VT0, H_T0T0] = QELCOREPPAR(TAU, V, K, R, T, D, SIGMA_T0)
%   also returns the first and second derivatives of P with respect to
%   every rate and to the onset of processing.
%
%   The model: the N display elements, targets and distractors alike, are
%   processed in parallel; element i finishes after an exponentially
%   distributed time with rate V(i), counted from the onset of processing,
%   independently of the others. Processing lasts until TAU. Elements enter
%   the store in the order in which they finish until the store is full;
%   its capacity C is random with the distribution K. Distractors take
%   room in the store but are not reported, so P sums over every set of
%   distractors stored alongside R: the store not filled, filled by a
%   target of R, or filled by a distractor. For an empty R this includes
%   C = 0 and, with a Gaussian onset, an onset after TAU.
%
%   Inputs
%     TAU       Exposure duration, a real scalar in the time unit of 1./V
%               (for example ms). With a fixed onset, TAU <= 0 gives P = 1
%               for an empty R, 0 otherwise, and all derivatives 0.
%     V         Processing rates, a real double N-by-1 column (N >= 1),
%               one per display element (for example per ms).
%     K         Capacity distribution, cumulative: K(k+1) = P(C <= k) for
%               k = 0, 1, 2, ...; a real double row or column vector.
%               QELCOREPPAR reads K(1 : numel(R) + numel(D) + 1).
%     R         The reported targets, a subset of T.
%     T         All targets.
%     D         All distractors. T and D together list every display
%               element exactly once.
%               R, T and D hold zero-based indices 0 .. N-1, as int32
%               vectors or double vectors of whole numbers (row or column);
%               [] for an empty list.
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
%       P(C = k) = K(k+1) - K(k). QELCOREPPAR reads numel(R)+numel(D)+1
%       entries; a 1-by-1 K is refused.
%     - The lists must split the display: numel(R) > numel(T) or
%       numel(T) + numel(D) ~= N gives the core's error; otherwise an index
%       listed twice, T and D sharing an element, or R outside T is
%       refused with its own message.
%     - The entries of K read, K(numel(R)) (K(1) for an empty R) to
%       K(numel(R) + numel(D) + 1), must lie in [0, 1] and must not
%       decrease; entries within a rounding of that are taken as the
%       distribution they round, in a copy. Every rate must be finite and
%       not negative (0 is allowed); TAU and SIGMA_T0 must be scalars. A
%       NaN TAU or SIGMA_T0 gives NaN.
%     - With either onset the probabilities of all 2^numel(T) sets R add
%       up to 1: the onset is shared by every element of the display.
%     - H holds only its upper triangle: H + triu(H,1)' is the full
%       symmetric matrix of second derivatives.
%     - Onset derivatives are taken with respect to a shift of the start
%       of processing, that is minus the derivative in TAU: G_T0 = -dP/dTAU.
%     - SIGMA_T0 = 0 selects the fixed onset.
%     - A call keeps no state; its cost grows exponentially with
%       numel(R) + numel(D), which is limited to 22 when derivatives are
%       requested and to 26 for P alone; N is limited to 2000. The largest
%       calls take about 2 s.
%
%   Example
%     v = [0.03; 0.05; 0.02; 0.04];    % rates per ms
%     K = [0.05 0.2 0.5 0.8 1];        % P(C<=0) .. P(C<=4)
%     T = int32([0 1]);  D = int32([2 3]);
%     [p, g] = qelcoreppar(60, v, K, int32(1), T, D, 10);
%     fprintf('P = %.10f, dP/dv(2) = %.7f\n', p, g(2));
%     % P = 0.3069095663, dP/dv(2) = 2.4222103
%
%   Errors, in the order the inputs are checked (Octave puts
%   "qelcoreppar: " before the message):
%     Seven input arguments required.
%     Max 6 output arguments.
%     tau must be a real number.
%     v must be a column vector.            (not N-by-1 with N >= 1)
%     v must be a real double column vector.
%     then for R, T and D in turn (shown for R):
%     R can not be a matrix.
%     The number of elements in R cannot exceed the number of elements in v.
%     R must be an int32 or a real double vector of element indices.
%     Every element of R must be a whole number.
%     Every element of R must be smaller than the number of display in v.
%     Every element of R must not be negative.
%     sigma_t0 must be a real number.
%     sigma_t0 must not be negative.
%     K must be a vector.                   (a matrix or a 1-by-1 array)
%     K must be a real double vector.
%     tau must be a scalar.
%     sigma_t0 must be a scalar.
%     v must hold rates that are finite and not negative.
%     v must have at most 2000 elements.
%     then, unless numel(R) > numel(T) or numel(T) + numel(D) ~= N:
%     R must not list an element twice.     (T, D likewise)
%     T and D must not share an element.
%     Every element of R must also be in T.
%     R and D together must have at most 22 elements when derivatives are requested, 26 for the probability alone.
%     K must have at least M elements.      (M = numel(R) + numel(D) + 1;
%                                            "1 element." for M = 1)
%     K must hold probabilities between 0 and 1.
%     K must be cumulative: its entries must not decrease.
%                                           (both for the entries read;
%                                            an entry within 1.4e-14 of
%                                            [0, 1] or of an earlier entry
%                                            is taken as that bound)
%     libqel (prob_PR) returned an error.   (numel(R) > numel(T), or
%                                            numel(T) + numel(D) ~= N)
%
%   See also QELCOREPENC, QELCOREPWHO, QELCOREXRDDIST, QELCOREXRDPENC.
