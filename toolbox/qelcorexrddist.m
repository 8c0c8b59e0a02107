%QELCOREXRDDIST  Probability that the store holds R and NDENC distractors.
%   P = QELCOREXRDDIST(TAU, V, K, R, T, D, SIGMA_T0, NDENC) returns the
%   probability that, by the end of an exposure of duration TAU, visual
%   short-term memory holds exactly the targets listed in R together with
%   exactly NDENC of the distractors listed in D (any NDENC of them), on a
%   display whose elements are the targets T and the distractors D.
%
%   [P, PN, PF] = QELCOREXRDDIST(...) also returns the two terms of P in
%   factored form, each as a capacity weight and a probability factor:
%   PN = [WN A] for the store not filled and PF = [WF B] for the store
%   filled exactly, with P = WF*B + WN*A. No derivatives are computed.
%
%   Under a Gaussian onset (SIGMA_T0 > 0) each factor is averaged over the
%   onset on its own: A sums, over the sets of NDENC distractors, products
%   of one factor per target and per distractor, and each factor is the
%   probability averaged over an onset of its own, as if the elements did
%   not share one; only B averages the race of the whole display over one
%   onset. The terms therefore do not add up to 1 over all outcomes and
%   differ from QELCOREPPAR's, which shares one onset among all elements:
%   with the rates and K of the example below, TAU = 5 and SIGMA_T0 = 10, P
%   summed over every R within T and NDENC = 0 .. numel(D) is 0.253, where
%   the QELCOREPPAR probabilities of all R add up to 1 (with a fixed onset
%   the sum is 0.95 = 1 - K(1): an empty store of capacity 0 is not
%   counted).
%
%   The model, as it holds with a fixed onset: the N display elements are
%   processed in parallel from time 0; element i finishes after an
%   exponentially distributed time with rate V(i), independently of the
%   others. Processing lasts until TAU. Elements enter the store in the
%   order in which they finish until the store is full; its capacity C is
%   random with the distribution K. With M = numel(R) + NDENC: A is the
%   probability that by TAU exactly R among the targets and exactly NDENC
%   distractors have finished, and WN = P(C > M) = 1 - K(M+1); B is the
%   probability that the first M elements to finish, all by TAU, are R and
%   NDENC distractors, and WF = P(C = M) = K(M+1) - K(M) (K(1) for M = 0).
%
%   Inputs
%     TAU       Exposure duration, a real scalar in the time unit of 1./V
%               (for example ms).
%     V         Processing rates, a real double N-by-1 column (N >= 1),
%               one per display element (for example per ms).
%     K         Capacity distribution, cumulative: K(k+1) = P(C <= k) for
%               k = 0, 1, 2, ...; a real double row or column vector.
%               QELCOREXRDDIST reads K(1 : numel(R) + NDENC + 1).
%     R         The reported targets, a subset of T.
%     T         All targets.
%     D         All distractors.
%               R, T and D hold zero-based indices 0 .. N-1, as int32
%               vectors or double vectors of whole numbers (row or column);
%               [] for an empty list.
%     SIGMA_T0  Standard deviation of the onset, in the unit of TAU. 0 fixes
%               the onset at 0; a positive value makes it normal with mean 0
%               and this standard deviation.
%     NDENC     Number of distractors in the store, a real scalar >= 0,
%               truncated toward zero.
%
%   Outputs
%     P         The probability, a double scalar.
%     PN        1-by-2 double, [WN A]: the store not filled.
%     PF        1-by-2 double, [WF B]: the store filled exactly.
%
%   Conventions
%     - Element indices are zero-based: V(1) is element 0.
%     - K is the cumulative capacity distribution, K(k+1) = P(C <= k). The
%       plug-in reads numel(R) + NDENC + 1 entries; a 1-by-1 K is refused.
%     - PN and PF are pairs [weight factor]; QELCOREXRDPENC returns its two
%       terms already weighted, as scalars.
%     - An empty D gives P = 1 for NDENC = 0 and 0 otherwise; NDENC >
%       numel(D) gives 0; with a fixed onset, TAU <= 0 gives 1 for NDENC =
%       0 and 0 otherwise. PN and PF are then [0 0].
%     - For R empty and NDENC = 0 the filled term is 0 (an empty store has
%       no last element to fill it), so a capacity of 0 adds nothing.
%     - With a Gaussian onset every single-element factor carries the
%       probability that its onset has passed by TAU: P(finished) +
%       P(started, not finished) of one element is that probability, not 1.
%     - The lists must not list an index twice, T and D must not share an
%       element, and R must lie within T. The entries of K read,
%       K(numel(R) + NDENC) (K(1) for M = 0) and K(numel(R) + NDENC + 1),
%       must lie in [0, 1] and must not decrease; entries within a rounding
%       of that are taken as the distribution they round, in a copy. Every
%       rate must be finite and not negative (0 is allowed); TAU, SIGMA_T0
%       and NDENC must be scalars. A NaN SIGMA_T0 gives NaN, and so
%       does a NaN TAU with a Gaussian onset; with a fixed onset a NaN TAU
%       processes nothing.
%     - A call keeps no state; its cost grows exponentially with
%       numel(R) + numel(D), which is limited to 26, and N to 2000; the
%       largest calls take about 2 s.
%
%   Example
%     v = [0.03; 0.05; 0.02; 0.04; 0.01; 0.06];   % rates per ms
%     K = [0.05 0.15 0.35 0.6 0.8 0.9 0.97];      % P(C<=0) .. P(C<=6)
%     T = int32([0 1 2]);  D = int32([3 4 5]);
%     [p, pn, pf] = qelcorexrddist(40, v, K, int32([0 1]), T, D, 0, 1);
%     fprintf('P = %.6g, PN = [%.6g %.6g], PF = [%.6g %.6g]\n', p, pn, pf);
%     % P = 0.0741278, PN = [0.4 0.0482261], PF = [0.25 0.21935]
%
%   Errors, in the order the inputs are checked (Octave puts
%   "qelcorexrddist: " before the message):
%     Eight input arguments required.
%     Max 3 output arguments.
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
%     nDenc must be a real number.
%     nDenc must be a non-negative number.
%     K must be a vector.                   (a matrix or a 1-by-1 array)
%     K must be a real double vector.
%     tau must be a scalar.
%     sigma_t0 must be a scalar.
%     nDenc must be a scalar.
%     v must hold rates that are finite and not negative.
%     v must have at most 2000 elements.
%     The number of elements in R plus nDenc cannot exceed the number of elements in v.
%                                           (only when D is not empty and
%                                            NDENC <= numel(D))
%     R must not list an element twice.     (T, D likewise)
%     T and D must not share an element.
%     Every element of R must also be in T.
%     R and D together must have at most 26 elements.
%     then, only when D is not empty and NDENC <= numel(D):
%     K must have at least M elements.      (M = numel(R) + NDENC + 1;
%                                            "1 element." for M = 1)
%     K must hold probabilities between 0 and 1.
%     K must be cumulative: its entries must not decrease.
%                                           (both for the entries read;
%                                            an entry within 1.4e-14 of
%                                            [0, 1] or of an earlier entry
%                                            is taken as that bound)
%     libqel core returned an error.        (P <= -1, which the checks
%                                            above leave no way to reach)
%
%   See also QELCOREPENC, QELCOREPWHO, QELCOREPPAR, QELCOREXRDPENC.
