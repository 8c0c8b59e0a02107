function test_readme_fitting
% The code of the README's "Fitting trials" section runs as written, block
% after block in one workspace from the repository root: reading the
% example, a fit, fixed parameters, the likelihood-ratio test, participants
% spread over parfor and the parallel package, predictions and simulation.
% The CSV sample of the data format is read back as the trials it shows.
text = fileread('README.md');
start = strfind(text, sprintf('\n## Fitting trials\n'));
if isempty(start)
    error('README.md has no "Fitting trials" section.');
end
section = text(start + 1:end);
stop = strfind(section, sprintf('\n## '));
if ~isempty(stop)
    section = section(1:stop(1));
end
lines = strsplit(section, char(10), 'CollapseDelimiters', false);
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

run_blocks(blocks(2:end));
end

function run_blocks(readme_blocks__)
% A workspace of its own, shared by the blocks, as in a session.
for readme_block_index__ = 1:numel(readme_blocks__)
    try
        evalc(readme_blocks__{readme_block_index__});
    catch err
        error('README "Fitting trials", code block %d fails: %s\n%s', readme_block_index__ + 1, ...
              err.message, readme_blocks__{readme_block_index__});
    end
end
end
