function test_readme_fitting
% The code of the Octave guide's "Fitting trials" section runs as written,
% block after block in one workspace: reading the example, a fit, fixed
% parameters, the likelihood-ratio test, participants spread over parfor
% and the parallel package, predictions and simulation. The CSV sample of
% the data format is read back as the trials it shows. The smaller models
% of the guide to studies print the tables they show.
lines = guide_section('docs/octave.md', '## Fitting trials');
is_code = strncmp(lines, '    ', 4);
blocks = {};
i = 1;
while i <= numel(lines)
    if is_code(i)
        j = i;
        while j < numel(lines) && is_code(j + 1)
            j = j + 1;
        end
        blocks{end + 1} = strjoin(cellfun(@(l) l(5:end), lines(i:j), 'UniformOutput', false), char(10));
        i = j + 1;
    else
        i = i + 1;
    end
end
if numel(blocks) < 6
    error('the "Fitting trials" section has %d code blocks; expected the data, a fit and the rest.', numel(blocks));
end

% The data format's sample is a file of three trials.
if ~strncmp(blocks{1}, 'participant,', 12)
    error('the first block of "Fitting trials" is not the CSV sample.');
end
file = [tempname() '.csv'];
fid = fopen(file, 'w');
fprintf(fid, '%s\n', blocks{1});
fclose(fid);
sample = qelreadtrials(file);
delete(file);
if ~isequal(sample.reported, logical([0 0 0 0; 1 0 1 0; 0 0 0 1])) || ~isequal(sample.masked, [true; true; false])
    error('the CSV sample reads as other trials than it shows.');
end
printed = guide_run(blocks(2:end), 'docs/octave.md, "Fitting trials"');
% The refused option's message, as the comment under it shows.
shown = regexp(strjoin(blocks, char(10)), '% (qelfit: Option [^\n]*)', 'tokens', 'once');
if isempty(shown) || isempty(strfind(printed, shown{1}))
    error('docs/octave.md, "Fitting trials" does not print the message it shows for a bad option.');
end

% Smaller models: indented code, then the output as text.
where = 'docs/studies.md, "Smaller models and tests at the boundary"';
lines = guide_section('docs/studies.md', '## Smaller models and tests at the boundary');
[code, ~] = guide_indented(lines);
[~, shown] = guide_fenced(lines, 'matlab');
if numel(code) ~= 1 || numel(shown) < 20
    error('%s shows %d code blocks and %d lines of output; expected one and the tables.', where, numel(code), numel(shown));
end
guide_check_shown(shown, guide_run(code, where), where);
end
