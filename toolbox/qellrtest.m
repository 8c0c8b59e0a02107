function test = qellrtest(varargin)
%QELLRTEST  Likelihood-ratio test between two nested models of the same trials.
%   TEST = QELLRTEST(RESTRICTED, GENERAL) tests the fit RESTRICTED, whose
%   model holds some parameters of GENERAL fixed or equal (equal weights,
%   weight groups, a fixed onset, alpha = 1, C shared by the conditions,
%   ...), against the fit GENERAL of the same trials, and prints one row
%   per participant: the log-likelihoods, the statistic
%   G = 2 (log L general - log L restricted), its degrees of freedom (the
%   difference in the numbers of free parameters), the p value from the
%   null distribution that knows the boundary of the parameter space, and
%   the p value of the plain chi-square beside it; then which null
%   distribution each row used. With several participants a last row, all,
%   tests all of them at once: the sums of G and of the degrees of freedom,
%   under the mixture over participants. When some participant's fits
%   failed, the all row is not summed and its note names them;
%   QELLRTEST(RESTRICTED, GENERAL, 'partial', true) sums the others, in a
%   row named "all (k of n)" whose note names the participants left out.
%
%   TEST = QELLRTEST(TRIALS, RESTRICTED_OPTIONS, GENERAL_OPTIONS,
%   'bootstrap', B) is the parametric bootstrap of the test: for every
%   participant both models are fitted to the trials, B data sets are
%   simulated from the restricted fit and each is fitted with both models,
%   and p = (1 + #{G* >= G}) / (1 + sets whose two fits converged).
%   RESTRICTED_OPTIONS and GENERAL_OPTIONS are the options of QELFIT, each
%   a struct (struct('sigma', 0)) or a cell array of name/value pairs
%   ({'sigma', 0}); or the two models' fits of TRIALS as QELFIT returns
%   them (or QELLOADFIT loads them), each refitted under its own model,
%   the same for fits in memory and loaded. QELLRTEST(..., 'seed', S) seeds the simulation
%   (default 1; participant i uses S + i - 1). There is no all row.
%
%   QELLRTEST(...) without an output only prints the table.
%
%   The null distribution. A parameter free in GENERAL and fixed in
%   RESTRICTED at the edge of its range (sigma, mu or alpha at 0, a weight
%   or capacity probability at 0) is a restriction on the boundary, where
%   the plain chi-square p value is conservative. Equalities and fixed
%   values inside the range keep the chi-square. One restriction on the
%   boundary: 1/2 chi-square(r) + 1/2 chi-square(r+1) (sigma = 0: through
%   sigma^2); two: the chi-bar-square with their correlation in GENERAL;
%   more: not available, and p_value is the plain one (use the bootstrap).
%   Summed over participants: the mixture over them.
%
%   Inputs
%     RESTRICTED, GENERAL  Fit results as QELFIT returns them, one struct
%                          or a struct array with one element per
%                          participant, the participants in the same order.
%     TRIALS               A trials struct or CSV file name (QELREADTRIALS).
%
%   Output
%     TEST    Struct array, one element per participant (and the total),
%             with the fields participant, loglik_restricted,
%             loglik_general, g, df, p_value (boundary-aware, or the
%             bootstrap's), p_plain (chi-square with df degrees of
%             freedom), null_distribution (in words), boundary (a cell
%             array of the restrictions on the boundary, "sigma = 0";
%             "p01: sigma = 0" in the all row) and bootstrap_sets (the
%             simulated data sets behind a bootstrap p value, 0 without),
%             covers (the participants the row rests on) and note (empty,
%             or why the row is not summed, is incomplete, or why its G
%             cannot be trusted).
%
%   A small p value says the parameters held fixed in RESTRICTED are
%   needed. The test is only valid for nested models fitted to the same
%   trials; QELLRTEST refuses fits of different trials (different
%   numbers of trials, or a different trials_digest) and a GENERAL fit
%   without more free parameters. A G below 0 beyond rounding means the
%   general fit stopped short of its maximum (try more starts): the row
%   keeps it, with p = 1, and its note says so.
%
%   Example
%     trials = qelreadtrials('examples/data/example_experiment.csv');
%     general = qelfit(trials);
%     restricted = qelfit(trials, 'sigma', 0);
%     qellrtest(restricted, general);
%     qellrtest(trials, {'sigma', 0}, {}, 'bootstrap', 19);
%
%   See also QELCOMPARE, QELGOF, QELFIT, QELLRT.
if nargin >= 2 && isstruct(varargin{1}) && isfield(varargin{1}, 'loglik')
    test = fit_test(varargin{:});
elseif nargin >= 3
    test = bootstrap_test(varargin{:});
else
    error(['qellrtest: expected RESTRICTED and GENERAL, or TRIALS, RESTRICTED_OPTIONS, ' ...
           'GENERAL_OPTIONS and ''bootstrap'', B.']);
end
if nargout == 0
    print_test(test);
    clear test;
end
end

function test = fit_test(restricted, general, varargin)
partial = false;
if mod(numel(varargin), 2) ~= 0
    error('qellrtest: options come as name/value pairs; the last name has no value.');
end
for i = 1:2:numel(varargin)
    if ~ischar(varargin{i}) || ~strcmpi(varargin{i}, 'partial')
        error('qellrtest: after RESTRICTED and GENERAL the only option is ''partial'', true or false.');
    end
    partial = varargin{i + 1};
    if ~(islogical(partial) || isnumeric(partial)) || ~isscalar(partial) || ~any(partial == [0 1])
        error('qel:value', 'qellrtest: partial must be true or false.');
    end
    partial = logical(partial);
end
r = fit_list(restricted, 'qellrtest: RESTRICTED');
g = fit_list(general, 'qellrtest: GENERAL');
if numel(r) ~= numel(g)
    error('qellrtest: RESTRICTED has %d participants, GENERAL %d.', numel(r), numel(g));
end
test = repmat(empty_row(''), 1, 0);
ok = false(1, numel(r));
for i = 1:numel(r)
    if ~strcmp(r(i).participant, g(i).participant)
        error('qellrtest: participant %d is %s in RESTRICTED but %s in GENERAL.', i, ...
              r(i).participant, g(i).participant);
    end
    row = empty_row(r(i).participant);
    row.covers = {};
    if r(i).ok && g(i).ok
        row.covers = {r(i).participant};
        if r(i).n_trials ~= g(i).n_trials
            error('qellrtest: participant %s: the fits have %d and %d trials; both must fit the same trials.', ...
                  r(i).participant, r(i).n_trials, g(i).n_trials);
        end
        if isfield(r, 'trials_digest') && isfield(g, 'trials_digest') && ~isempty(r(i).trials_digest) && ...
           ~isempty(g(i).trials_digest) && ~strcmp(r(i).trials_digest, g(i).trials_digest)
            error('qellrtest: the two fits of participant %s were fitted to different trials.', r(i).participant);
        end
        if g(i).n_free <= r(i).n_free
            error('qellrtest: participant %s: GENERAL has %d free parameters, RESTRICTED %d; GENERAL needs more.', ...
                  r(i).participant, g(i).n_free, r(i).n_free);
        end
        ok(i) = true;
        row = with_test(row, qellrt(r(i), g(i)), r(i).loglik, g(i).loglik);
    end
    test(end + 1) = row;
end
if numel(test) > 1
    total = empty_row('all');
    missing = strjoin({r(~ok).participant}, ', ');
    if ~any(ok)
        total.note = 'not summed: no participant has both fits';
    elseif ~all(ok) && ~partial
        total.note = sprintf(['not summed: the fits of %s failed; qellrtest(..., ''partial'', true) sums ' ...
                              'the other %d of %d participants'], missing, sum(ok), numel(ok));
    else
        % The fitting library's test over participants: G and df summed,
        % the mixture over participants as its null distribution.
        total = with_test(total, qellrt(r(ok), g(ok)), sum([r(ok).loglik]), sum([g(ok).loglik]));
        total.covers = {r(ok).participant};
        if ~all(ok)
            total.participant = sprintf('all (%d of %d)', sum(ok), numel(ok));
            total.note = strtrim([sprintf('incomplete: %d of %d participants; without %s (their fits failed). ', ...
                                          sum(ok), numel(ok), missing) total.note]);
        end
    end
    test(end + 1) = total;
end
end

function test = bootstrap_test(trials, restricted_options, general_options, varargin)
if nargin < 3
    error(['qellrtest: expected TRIALS, RESTRICTED_OPTIONS, GENERAL_OPTIONS and ''bootstrap'', B.']);
end
sets = [];
seed = 1;
if mod(numel(varargin), 2) ~= 0
    error('qellrtest: options come as name/value pairs; the last name has no value.');
end
for i = 1:2:numel(varargin)
    if ~ischar(varargin{i})
        error('qellrtest: option names must be strings.');
    end
    switch lower(varargin{i})
        case 'bootstrap'
            sets = varargin{i + 1};
            if ~isnumeric(sets) || ~isscalar(sets) || sets ~= fix(sets) || sets < 1 || sets > 1e6
                error('qel:value', 'qellrtest: bootstrap must be a whole number from 1 to 1000000.');
            end
        case 'seed'
            seed = varargin{i + 1};
            if ~isnumeric(seed) || ~isscalar(seed) || seed ~= fix(seed) || seed < 0 || seed > 4294967295
                error('qel:value', 'qellrtest: seed must be a whole number from 0 to 4294967295.');
            end
        otherwise
            error('qellrtest: unknown option "%s"; the options are bootstrap and seed.', varargin{i});
    end
end
if isempty(sets)
    error('qellrtest: give the number of simulated data sets, ''bootstrap'', B.');
end
for given = {restricted_options, general_options}
    if ~isstruct(given{1}) && ~iscell(given{1})
        error(['qellrtest: RESTRICTED_OPTIONS and GENERAL_OPTIONS must be qelfit options, each a struct ' ...
               'or a cell array of name/value pairs.']);
    end
end
[tests, participants, loglik] = qellrt(trials, restricted_options, general_options, double(sets), double(seed));
test = repmat(empty_row(''), 1, 0);
for i = 1:numel(tests)
    test(end + 1) = with_test(empty_row(participants{i}), tests(i), loglik(i, 1), loglik(i, 2));
end
end

function row = empty_row(participant)
row = struct('participant', participant, 'loglik_restricted', NaN, 'loglik_general', NaN, ...
             'g', NaN, 'df', NaN, 'p_value', NaN, 'p_plain', NaN, 'null_distribution', '', ...
             'boundary', {{}}, 'bootstrap_sets', 0, 'covers', {{participant}}, 'note', '');
end

function row = with_test(row, t, loglik_restricted, loglik_general)
row.loglik_restricted = loglik_restricted;
row.loglik_general = loglik_general;
for name = {'g', 'df', 'p_value', 'p_plain', 'null_distribution', 'bootstrap_sets', 'note'}
    if isfield(t, name{1})
        row.(name{1}) = t.(name{1});
    end
end
row.boundary = t.boundary(:)';
end

function print_test(test)
boot = any([test.bootstrap_sets] > 0);
if boot
    fprintf('Likelihood-ratio test, restricted against general model, parametric bootstrap\n');
else
    fprintf('Likelihood-ratio test, restricted against general model\n');
end
width = max([numel('participant') cellfun(@numel, {test.participant})]);
fprintf('  %-*s %14s %14s %10s %4s %8s %8s\n', width, 'participant', 'log L restr.', ...
        'log L general', 'G', 'df', 'p', 'p plain');
for row = test
    if isnan(row.g)
        fprintf('  %-*s %14s %14s %10s %4s %8s %8s\n', width, row.participant, '-', '-', ...
                ifelse_text(isempty(row.note), 'no fit', 'not summed'), '-', '-', '-');
    else
        fprintf('  %-*s %14.2f %14.2f %10.2f %4d %8s %8s\n', width, row.participant, ...
                row.loglik_restricted, row.loglik_general, row.g, row.df, p_text(row.p_value), ...
                p_text(row.p_plain));
    end
end
fprintf('  p: from the null distribution below; p plain: chi-square with df degrees of freedom.\n');
for row = test
    if isempty(row.null_distribution)
        continue;
    end
    text = row.null_distribution;
    % The restrictions on the boundary, where the text does not name them.
    if ~isempty(row.boundary) && ~strcmp(row.participant, 'all') && isempty(strfind(text, row.boundary{1}))
        text = [text '; on the boundary: ' strjoin(row.boundary, ', ')];
    end
    fprintf('  %-*s %s\n', width, row.participant, text);
end
for row = test
    if ~isempty(row.note)
        fprintf('  %-*s %s\n', width, row.participant, row.note);
    end
end
end

function text = ifelse_text(condition, yes, no)
if condition
    text = yes;
else
    text = no;
end
end
