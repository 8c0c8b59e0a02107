% Every message of the five plug-ins, exactly as an Octave session sees it
% (Octave puts the plug-in's name and ": " before it), one table per plug-in,
% each case breaking one rule of an otherwise good call; and the order in
% which the checks are made where two rules are broken at once.
failures = {};
checked = 0;
v3 = [0.03; 0.05; 0.02];
v6 = [0.03; 0.05; 0.02; 0.04; 0.01; 0.06];
K7 = [0.05, 0.15, 0.35, 0.6, 0.8, 0.9, 0.97];
T6 = int32([0 1 2]);
D6 = int32([3 4 5]);
R6 = int32([0 1]);
W = @with_argument;
RATES = 'v must hold rates that are finite and not negative.';
RANGE = 'K must hold probabilities between 0 and 1.';
CUMULATIVE = 'K must be cumulative: its entries must not decrease.';

% Messages shared by every plug-in, for an argument at position k of a good
% call `base` with `count` inputs, `most` outputs allowed.
function cases = common_cases(base, count_message, most, most_message, sigma_position)
  cases = {
    'one input too few, too many outputs', most + 2, base(1:end-1), count_message
    'one input too many', 1, [base, {0}], count_message
    'no input', 1, {}, count_message
    'one output too many', most + 1, base, most_message
    'tau is text', 1, with_argument(base, 1, 'abc'), 'tau must be a real number.'
    'tau is empty', 1, with_argument(base, 1, []), 'tau must be a real number.'
    'tau is complex', 1, with_argument(base, 1, 1 + 2i), 'tau must be a real number.'
    'v is a row', 1, with_argument(base, 2, base{2}.'), 'v must be a column vector.'
    'v is empty', 1, with_argument(base, 2, zeros(0, 1)), 'v must be a column vector.'
    'v is a matrix', 1, with_argument(base, 2, [base{2}, base{2}]), 'v must be a column vector.'
    'v is int32', 1, with_argument(base, 2, int32(base{2} * 100)), 'v must be a real double column vector.'
    'v is complex', 1, with_argument(base, 2, base{2} * (1 + 1i)), 'v must be a real double column vector.'
    'sigma_t0 is a cell', 1, with_argument(base, sigma_position, {1}), 'sigma_t0 must be a real number.'
    'sigma_t0 is empty', 1, with_argument(base, sigma_position, []), 'sigma_t0 must be a real number.'
    'sigma_t0 is negative', 1, with_argument(base, sigma_position, -10), 'sigma_t0 must not be negative.'
    'K is a scalar', 1, with_argument(base, 3, 0.5), 'K must be a vector.'
    'K is a matrix', 1, with_argument(base, 3, [0.1 0.2; 0.3 0.4]), 'K must be a vector.'
    'K is text', 1, with_argument(base, 3, 'abcdefgh'), 'K must be a real double vector.'
    'K is single', 1, with_argument(base, 3, single(ones(1, 8))), 'K must be a real double vector.'
  };
end

% Index-list messages for the list at `position` (letter `L`) of `base`,
% whose display has n elements.
function cases = list_cases(base, position, L, n)
  cases = {
    [L ' is a matrix'], 1, with_argument(base, position, int32([0 1; 1 0])), [L ' can not be a matrix.']
    [L ' longer than v'], 1, with_argument(base, position, int32(zeros(1, n + 1))), ['The number of elements in ' L ' cannot exceed the number of elements in v.']
    [L ' names element n'], 1, with_argument(base, position, int32(n)), ['Every element of ' L ' must be smaller than the number of display in v.']
    [L ' names element n, as a double'], 1, with_argument(base, position, n), ['Every element of ' L ' must be smaller than the number of display in v.']
    [L ' negative'], 1, with_argument(base, position, int32(-1)), ['Every element of ' L ' must not be negative.']
    [L ' negative, as a double'], 1, with_argument(base, position, -1), ['Every element of ' L ' must not be negative.']
    [L ' not whole'], 1, with_argument(base, position, 0.5), ['Every element of ' L ' must be a whole number.']
    [L ' NaN'], 1, with_argument(base, position, NaN), ['Every element of ' L ' must be a whole number.']
    [L ' Inf'], 1, with_argument(base, position, Inf), ['Every element of ' L ' must be a whole number.']
    [L ' is text'], 1, with_argument(base, position, 'a'), [L ' must be an int32 or a real double vector of element indices.']
    [L ' is int8'], 1, with_argument(base, position, int8(0)), [L ' must be an int32 or a real double vector of element indices.']
  };
end

% Refusals of inputs outside the model that the two inference plug-ins give
% alike, for a good call `base` on six elements: targets 0 to 2, distractors
% 3 to 5, sigma_t0 at 7 and nDenc at 8.
function cases = inference_outside_model_cases(base)
  W = @with_argument;
  cases = {
    'three exposures', 1, W(base, 1, [10 50 100]), 'tau must be a scalar.'
    'sigma_t0 a vector', 1, W(base, 7, [0 10]), 'sigma_t0 must be a scalar.'
    'nDenc a vector', 1, W(base, 8, [1 2]), 'nDenc must be a scalar.'
    'rate -0.001', 1, W(base, 2, [0.03; 0.05; 0.02; -0.001; 0.01; 0.06]), 'v must hold rates that are finite and not negative.'
    '2001 elements', 1, W(W(base, 2, 0.02 * ones(2001, 1)), 3, (1:2002) / 2003), 'v must have at most 2000 elements.'
    'R listing an element twice', 1, W(base, 4, int32([0 0])), 'R must not list an element twice.'
    'T listing an element twice', 1, W(base, 5, int32([0 1 1])), 'T must not list an element twice.'
    'D listing an element twice', 1, W(base, 6, int32([3 4 3])), 'D must not list an element twice.'
    'T and D sharing an element', 1, W(base, 6, int32([3 4 2])), 'T and D must not share an element.'
    'R outside T', 1, W(base, 4, int32([0 5])), 'Every element of R must also be in T.'
    '27 in R and D', 1, W(W(W(W(W(base, 2, 0.02 * ones(30, 1)), 3, (1:31) / 32), 4, int32([0 1])), 5, int32(0:2)), 6, int32(5:29)), 'R and D together must have at most 26 elements.'
    'K(4) = 1.5', 1, W(base, 3, [0.05 0.15 0.35 1.5 0.8 0.9 0.97]), 'K must hold probabilities between 0 and 1.'
    'K(3) > K(4)', 1, W(base, 3, [0.05 0.15 0.7 0.6 0.8 0.9 0.97]), 'K must be cumulative: its entries must not decrease.'
  };
end

% qelcorepenc(tau, v, K, x, sigma_t0)
base = {50, v3, [0.1 0.4 0.8], 0, 0};
cases = [common_cases(base, 'Five input arguments required.', 6, 'Max size output arguments.', 5); {
  'four inputs, eight outputs', 8, base(1:4), 'Five input arguments required.'
  'x = n', 1, W(base, 4, 3), 'x must be smaller than the number of display elements.'
  'x huge', 1, W(base, 4, 1e300), 'x must be smaller than the number of display elements.'
  'x negative', 1, W(base, 4, -1), 'x must be a non-negative number.'
  'x NaN', 1, W(base, 4, NaN), 'x must be a non-negative number.'
  'x is text', 1, W(base, 4, 'a'), 'x must be a real number.'
  'x is empty', 1, W(base, 4, []), 'x must be a real number.'
  'K shorter than n', 1, W(base, 3, [0.1 0.4]), 'K must have at least 3 elements.'
  'K empty', 1, W(base, 3, []), 'K must have at least 3 elements.'
  'bad x before scalar K', 1, W(W(base, 4, 3), 3, 0.5), 'x must be smaller than the number of display elements.'
  'three exposures', 1, W(base, 1, [10 50 100]), 'tau must be a scalar.'
  'three exposures and a scalar K', 1, W(W(base, 1, [10 50 100]), 3, 0.5), 'K must be a vector.'
  'x a vector', 1, W(base, 4, [0 1]), 'x must be a scalar.'
  'sigma_t0 a vector', 1, W(base, 5, [0; 10]), 'sigma_t0 must be a scalar.'
  'v(1) = -0.5', 1, W(base, 2, [-0.5; 0.05; 0.02]), RATES
  'NaN rate', 1, W(base, 2, [0.03; NaN; 0.02]), RATES
  'infinite rate', 1, W(base, 2, [0.03; 0.05; Inf]), RATES
  '24 elements with derivatives', 2, W(W(base, 2, 0.02 * ones(24, 1)), 3, (1:24) / 25), ['v must have at most 23 elements when derivatives are requested, 27 for the probability alone.']
  '28 elements, K too short', 1, W(base, 2, 0.02 * ones(28, 1)), ['v must have at most 23 elements when derivatives are requested, 27 for the probability alone.']
  '10000 elements', 1, W(base, 2, 0.02 * ones(1e4, 1)), ['v must have at most 23 elements when derivatives are requested, 27 for the probability alone.']
  'K(3) = 1.5', 1, W(base, 3, [0.1 0.4 1.5]), RANGE
  'K(2) NaN', 1, W(base, 3, [0.1 NaN 0.8]), RANGE
  'probabilities where K is cumulative', 1, W(base, 3, [0.5 0.3 0.2]), CUMULATIVE
}];
failures = [failures, message_failures('qelcorepenc', cases)];
checked += rows(cases);

% qelcorepwho(tau, v, K, R, sigma_t0)
base = {50, v3, [0.1 0.4 0.8], int32([0 2]), 0};
cases = [common_cases(base, 'Five input arguments required.', 6, 'Max size output arguments.', 5);
         list_cases(base, 4, 'R', 3); {
  'R lists an element twice', 1, W(base, 4, int32([2 0 2])), 'R must not list an element twice.'
  'K too short for nR = 2', 1, W(base, 3, [0.1 0.4]), 'K must have at least 3 elements.'
  'K too short for nR = 1', 1, W(W(base, 4, int32(1)), 3, []), 'K must have at least 2 elements.'
  'K too short for the whole display', 1, W(W(base, 4, int32([0 1 2])), 3, [0.1 0.4]), 'K must have at least 3 elements.'
  'bad R before scalar K', 1, W(W(base, 4, int32([0 1; 1 0])), 3, 0.5), 'R can not be a matrix.'
  'three exposures', 1, W(base, 1, [10 50 100]), 'tau must be a scalar.'
  'sigma_t0 a vector', 1, W(base, 5, [0 10]), 'sigma_t0 must be a scalar.'
  'rate -0.001', 1, W(base, 2, [0.03; -0.001; 0.02]), RATES
  '2001 elements', 1, W(W(base, 2, 0.02 * ones(2001, 1)), 3, (1:2002) / 2003), 'v must have at most 2000 elements.'
  '23 reported with derivatives', 6, W(W(W(base, 2, 0.02 * ones(24, 1)), 3, (1:25) / 26), 4, int32(0:22)), 'R must have at most 22 elements when derivatives are requested, 26 for the probability alone.'
  '27 reported, K too short', 1, W(W(base, 2, 0.02 * ones(27, 1)), 4, int32(0:26)), 'R must have at most 22 elements when derivatives are requested, 26 for the probability alone.'
  'K(2) NaN, read for two reported', 1, W(base, 3, [0.1 NaN 0.8]), RANGE
  'K(3) = 1.5', 1, W(base, 3, [0.1 0.4 1.5]), RANGE
  'probabilities where K is cumulative', 1, W(base, 3, [0.2 0.5 0.3]), CUMULATIVE
}];
failures = [failures, message_failures('qelcorepwho', cases)];
checked += rows(cases);

% qelcoreppar(tau, v, K, R, T, D, sigma_t0)
base = {50, v3, [0.1 0.4 0.8], int32(0), int32([0 1]), int32(2), 0};
cases = [common_cases(base, 'Seven input arguments required.', 6, 'Max 6 output arguments.', 7);
         list_cases(base, 4, 'R', 3); list_cases(base, 5, 'T', 3); list_cases(base, 6, 'D', 3); {
  'six inputs, eight outputs', 8, base(1:6), 'Seven input arguments required.'
  'R longer than T', 1, W(base, 4, int32([0 1 2])), 'libqel (prob_PR) returned an error.'
  'T and D short of the display', 1, W(base, 6, int32([])), 'libqel (prob_PR) returned an error.'
  'T and D beyond the display', 1, W(base, 6, int32([2 0])), 'libqel (prob_PR) returned an error.'
  'K too short for nR + nD', 1, W(base, 3, [0.1 0.4]), 'K must have at least 3 elements.'
  'D element n after good R and T', 1, W(base, 6, int32(3)), 'Every element of D must be smaller than the number of display in v.'
  'bad D before scalar K', 1, W(W(base, 6, int32([0 1; 1 0])), 3, 0.5), 'D can not be a matrix.'
  'three exposures', 1, W(base, 1, [10 50 100]), 'tau must be a scalar.'
  'sigma_t0 a vector', 1, W(base, 7, [0 10]), 'sigma_t0 must be a scalar.'
  'rate -0.001', 1, W(base, 2, [0.03; -0.001; 0.02]), RATES
  '2001 elements', 1, W(W(W(base, 2, 0.02 * ones(2001, 1)), 5, int32(0:1999)), 6, int32(2000)), 'v must have at most 2000 elements.'
  'R listing an element twice', 1, W(base, 4, int32([0 0])), 'R must not list an element twice.'
  'T listing an element twice', 1, W(W(base, 5, int32([0 0])), 6, int32(1)), 'T must not list an element twice.'
  'D listing an element twice', 1, W(W(base, 5, int32(0)), 6, int32([2 2])), 'D must not list an element twice.'
  'T and D sharing an element', 1, W(base, 6, int32(1)), 'T and D must not share an element.'
  'R outside T', 1, W(base, 4, int32(2)), 'Every element of R must also be in T.'
  'R outside T, and longer than T', 1, W(base, 4, int32([2 1 0])), 'libqel (prob_PR) returned an error.'
  '23 in R and D with derivatives', 6, W(W(W(W(base, 2, 0.02 * ones(24, 1)), 3, (1:25) / 26), 5, int32(0)), 6, int32(1:23)), 'R and D together must have at most 22 elements when derivatives are requested, 26 for the probability alone.'
  '27 in R and D, K too short', 1, W(W(W(base, 2, 0.02 * ones(28, 1)), 5, int32(0)), 6, int32(1:27)), 'R and D together must have at most 22 elements when derivatives are requested, 26 for the probability alone.'
  'K(3) = 1.5', 1, W(base, 3, [0.1 0.4 1.5]), RANGE
  'probabilities where K is cumulative', 1, W(base, 3, [0.2 0.5 0.3]), CUMULATIVE
}];
failures = [failures, message_failures('qelcoreppar', cases)];
checked += rows(cases);

% qelcorexrddist(tau, v, K, R, T, D, sigma_t0, nDenc)
base = {40, v6, K7, R6, T6, D6, 0, 1};
cases = [common_cases(base, 'Eight input arguments required.', 3, 'Max 3 output arguments.', 7);
         list_cases(base, 4, 'R', 6); list_cases(base, 5, 'T', 6); list_cases(base, 6, 'D', 6); {
  'seven inputs, four outputs', 4, base(1:7), 'Eight input arguments required.'
  'nDenc is text', 1, W(base, 8, 'a'), 'nDenc must be a real number.'
  'nDenc is empty', 1, W(base, 8, []), 'nDenc must be a real number.'
  'nDenc negative', 1, W(base, 8, -1), 'nDenc must be a non-negative number.'
  'nDenc NaN', 1, W(base, 8, NaN), 'nDenc must be a non-negative number.'
  'R plus nDenc beyond the display', 1, W(W(base, 4, int32([0 1 2 3])), 8, 3), 'The number of elements in R plus nDenc cannot exceed the number of elements in v.'
  'K too short for nR + nDenc', 1, W(base, 3, [0.1 0.2 0.3]), 'K must have at least 4 elements.'
  'K far above 1, once driving the result below -1', 1, W(base, 3, [0 0 1e6 0 0 0 0]), RANGE
  'bad D before scalar K', 1, W(W(base, 6, int32(6)), 3, 0.5), 'Every element of D must be smaller than the number of display in v.'
}; inference_outside_model_cases(base)];
failures = [failures, message_failures('qelcorexrddist', cases)];
checked += rows(cases);

% qelcorexrdpenc(tau, v, K, R, T, D, sigma_t0, nDenc, xd)
base = {40, v6, K7, R6, T6, D6, 0, 1, 0};
cases = [common_cases(base, 'Nine input arguments required.', 3, 'Max 3 output arguments.', 7);
         list_cases(base, 4, 'R', 6); list_cases(base, 5, 'T', 6); list_cases(base, 6, 'D', 6); {
  'eight inputs, four outputs', 4, base(1:8), 'Nine input arguments required.'
  'nDenc is text', 1, W(base, 8, 'a'), 'nDenc must be a real number.'
  'nDenc negative', 1, W(base, 8, -1), 'nDenc must be a non-negative number.'
  'nDenc NaN', 1, W(base, 8, NaN), 'nDenc must be a non-negative number.'
  'xd is text', 1, W(base, 9, 'a'), 'xd must be a real number.'
  'xd is empty', 1, W(base, 9, []), 'xd must be a real number.'
  'xd negative', 1, W(base, 9, -1), 'xd must be a non-negative number.'
  'xd NaN', 1, W(base, 9, NaN), 'xd must be a non-negative number.'
  'R plus max(nDenc, 1) beyond the display', 1, W(W(W(base, 4, int32(0:5)), 8, 0), 6, int32(5)), 'The number of elements in R plus max(nDenc, 1) cannot exceed the number of elements in v.'
  'K too short for nR + nDenc', 1, W(base, 3, [0.1 0.2 0.3]), 'K must have at least 4 elements.'
  'no distractor', 1, W(base, 6, int32([])), 'libqel core returned an error.'
  'no distractor, xd 5', 1, W(W(base, 6, int32([])), 9, 5), 'libqel core returned an error.'
  'nDenc above nD', 1, W(base, 8, 4), 'libqel core returned an error.'
  'xd = nD', 1, W(base, 9, 3), 'libqel core returned an error.'
  'bad T before scalar K', 1, W(W(base, 5, int32(-1)), 3, 0.5), 'Every element of T must not be negative.'
}; inference_outside_model_cases(base); {
  'xd a vector', 1, W(base, 9, [0 1]), 'xd must be a scalar.'
  'R outside T, and xd = nD', 1, W(W(base, 4, int32([0 5])), 9, 3), 'libqel core returned an error.'
}];
failures = [failures, message_failures('qelcorexrdpenc', cases)];
checked += rows(cases);

fail_if_any(failures, checked);
